#pragma once

#include "records/PreferencesStore.h"
#include "services/AppServices.h"
#include "services/Timings.h"

#include <QString>

#include <chrono>
#include <string>

namespace selvarin::testing {

// The program's timings with the watcher's waits shortened: a watched file is taken a quarter of
// a second after its last change instead of a second. The order of the waits stays (the settle
// delay still grows eightfold), and the rest keeps the program's values, which tests of them
// assert.
[[nodiscard]] inline services::Timings testTimings() {
    using namespace std::chrono_literals;
    services::Timings timings;
    timings.settleDelay = 250ms;
    timings.longestSettleDelay = 2'000ms;
    timings.settleSweep = 25ms;
    return timings;
}

// A preferences store kept in the file at iniPath and the services built over it, as the
// composition root builds them: fresh for each test, gone with it.
struct TestServices {
    explicit TestServices(const std::string& iniPath, services::Timings timings = testTimings())
        : store(QString::fromStdString(iniPath))
        , services(store, timings) {}

    records::PreferencesStore store;
    services::AppServices services;
};

} // namespace selvarin::testing
