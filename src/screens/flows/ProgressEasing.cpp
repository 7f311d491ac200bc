/*
 * Advances the shown value by one tick: elapsed time can raise the target up to the ceiling, and
 * the shown value closes part of the gap.
 */
#include "screens/flows/ProgressEasing.h"

#include <algorithm>

namespace selvarin::screens {

bool ProgressEasing::tick(qint64 nowMs) {
    if (m_target < timeCeiling && m_estimatedMs > 0) {
        const double timeProgress = static_cast<double>(nowMs - m_startMs) / m_estimatedMs;
        if (timeProgress > m_target) {
            m_target = std::clamp(timeProgress, 0.0, timeCeiling);
        }
    }
    bool moved = false;
    if (m_shown < m_target) {
        const double gap = m_target - m_shown;
        // Large gaps close by 40% per tick and small ones by 90%: a gap of 0.5 moves 0.2, and a
        // gap of 0.05 moves 0.045.
        m_shown += gap > 0.1 ? gap * 0.4 : gap * 0.9;
        moved = true;
    }
    if (m_shown >= 1.0 && m_target >= 1.0) {
        m_shown = 1.0;
    }
    return moved;
}

} // namespace selvarin::screens
