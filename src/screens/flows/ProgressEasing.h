#pragma once

#include <QtGlobal>

namespace selvarin::screens {

// What the batch progress bar shows. Jobs report only when a whole file is done, so between
// reports the bar creeps forward on elapsed time alone (never past 95%), and it eases towards
// each real value instead of jumping; it never moves backwards.
class ProgressEasing final {
public:
    static constexpr double timeCeiling = 0.95;
    static constexpr int tickMs = 100;

    ProgressEasing(double estimatedSeconds, qint64 startMs)
        : m_estimatedMs(estimatedSeconds * 1000.0)
        , m_startMs(startMs) {}

    void setTarget(double target) { m_target = target; }
    // Shown and target both complete.
    void finish() {
        m_target = 1.0;
        m_shown = 1.0;
    }
    // One tick; true when the shown value moved and the display needs a refresh.
    bool tick(qint64 nowMs);

    [[nodiscard]] double target() const { return m_target; }
    [[nodiscard]] double shown() const { return m_shown; }

private:
    double m_estimatedMs;
    qint64 m_startMs;
    double m_target = 0.0;
    double m_shown = 0.0;
};

} // namespace selvarin::screens
