#pragma once

#include <QTest>

namespace selvarin::testing {

// Runs the event loop until condition holds or the time is up, and says which. QtTest's QTRY_
// macros report a timeout to QtTest only, which GoogleTest never hears of: wrap this in
// ASSERT_TRUE or EXPECT_TRUE instead.
template <typename Condition>
[[nodiscard]] bool eventually(Condition condition, int timeoutMs = 20'000) {
    return QTest::qWaitFor(condition, timeoutMs);
}

} // namespace selvarin::testing
