#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QTest>

#include <memory>

namespace selvarin::testing {

// Runs the event loop until condition holds or the time is up, and says which. QtTest's QTRY_
// macros report a timeout to QtTest only, which GoogleTest never hears of: wrap this in
// ASSERT_TRUE or EXPECT_TRUE instead.
template <typename Condition>
[[nodiscard]] bool eventually(Condition condition, int timeoutMs = 20'000) {
    return QTest::qWaitFor(condition, timeoutMs);
}

// Runs the event loop until everything posted to it so far has run, and what that posted in
// turn, rounds deep: the way to see that something did NOT happen in answer to an event, with no
// guess at how long it could take. Each round posts a marker behind what is queued and waits for
// it; the marker owns its flag, so a round that timed out leaves nothing dangling.
[[nodiscard]] inline bool afterPostedEvents(int rounds = 3) {
    for (int round = 0; round < rounds; ++round) {
        const auto reached = std::make_shared<bool>(false);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [reached] { *reached = true; }, Qt::QueuedConnection);
        if (!eventually([&] { return *reached; })) {
            return false;
        }
    }
    return true;
}

} // namespace selvarin::testing
