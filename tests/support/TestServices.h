#pragma once

#include "records/PreferencesStore.h"
#include "services/AppServices.h"

#include <QString>

#include <string>

namespace selvarin::testing {

// A preferences store kept in the file at iniPath and the services built over it, as the
// composition root builds them: fresh for each test, gone with it.
struct TestServices {
    explicit TestServices(const std::string& iniPath)
        : store(QString::fromStdString(iniPath))
        , services(store) {}

    records::PreferencesStore store;
    services::AppServices services;
};

} // namespace selvarin::testing
