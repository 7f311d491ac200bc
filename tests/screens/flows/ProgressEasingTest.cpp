#include "screens/flows/ProgressEasing.h"

#include <gtest/gtest.h>

using selvarin::screens::ProgressEasing;

namespace {

struct Step {
    qint64 nowMs;
    double setTarget; // negative: no report before this tick
    double shown;
    double target;
    bool moved;
};

} // namespace

// Three files (nine estimated seconds), ticks every 100 ms.
TEST(ProgressEasing, CreepsOnTimeEasesTowardsReportsAndNeverGoesBack) {
    ProgressEasing easing(9.0, 0);
    const Step steps[] = {
        {0, -1, 0.0, 0.0, false},                  // nothing has happened yet
        {900, -1, 0.09, 0.1, true},                // time alone: 0.1; a small gap closes by 90%
        {1000, 1.0 / 3, 0.1873333, 1.0 / 3, true}, // a file done: a large gap closes by 40%
        {1100, -1, 0.2457333, 1.0 / 3, true},      // keeps easing; time is behind the report
        {8700, -1, 0.52744, 0.95, true},           // long silence: the time target stops at 95%
        {8800, 2.0 / 3, 0.696464, 0.95, true},     // a report below the time target changes nothing
    };
    for (const Step& step : steps) {
        if (step.setTarget >= 0) {
            easing.setTarget(step.setTarget);
        }
        const double before = easing.shown();
        EXPECT_EQ(easing.tick(step.nowMs), step.moved) << step.nowMs;
        EXPECT_GE(easing.shown(), before) << "never backwards at " << step.nowMs;
        EXPECT_NEAR(easing.shown(), step.shown, 1e-6) << step.nowMs;
        EXPECT_NEAR(easing.target(), step.target, 1e-6) << step.nowMs;
    }
}

TEST(ProgressEasing, StaysAtOrBelowTheCeilingUntilRealProgressPassesIt) {
    ProgressEasing easing(3.0, 0);
    for (qint64 t = 100; t <= 60'000; t += 100) {
        easing.tick(t);
        ASSERT_LE(easing.shown(), ProgressEasing::timeCeiling) << t;
        ASSERT_LE(easing.target(), ProgressEasing::timeCeiling) << t;
    }
    EXPECT_GT(easing.shown(), 0.94) << "the bar got close to the ceiling on time alone";
    easing.setTarget(1.0);
    for (qint64 t = 60'100; t <= 65'000; t += 100) {
        easing.tick(t);
    }
    EXPECT_GT(easing.shown(), 0.999);
    EXPECT_LE(easing.shown(), 1.0);
    easing.finish();
    EXPECT_FALSE(easing.tick(70'000)) << "complete: nothing left to move";
    EXPECT_DOUBLE_EQ(easing.shown(), 1.0);
}
