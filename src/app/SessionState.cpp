#include "SessionState.h"

#include "engine/base/BootClock.h"
#include "engine/base/Console.h"

namespace selvarin::app {

namespace {

// Unlike the monotonic clock behind QTimer, the boot clock also counts time spent suspended.
qint64 bootClockMs() {
    return static_cast<qint64>(engine::bootClockMs());
}

} // namespace

// Holds the one auto-logout deadline, measured on the boot clock, and polls it with a repeating
// timer, emitting autoLogoutExpired once when it passes. It also keeps the return-to-login flag
// that setReturnToLogin raises and takeReturnToLogin consumes.
SessionState::SessionState() {
    m_check.setInterval(250);
    connect(&m_check, &QTimer::timeout, this, &SessionState::checkDeadline);
}

void SessionState::armAutoLogout(qint64 milliseconds) {
    m_deadline = bootClockMs() + milliseconds;
    // A delay shorter than 250 ms is its own poll interval, so 100 ms is checked after 100 ms.
    // Zero or less polls at 1 ms and expires on the first check.
    m_check.setInterval(static_cast<int>(std::clamp<qint64>(milliseconds, 1, 250)));
    m_check.start();
}

void SessionState::cancelAutoLogout() {
    m_check.stop();
}

void SessionState::checkDeadline() {
    if (bootClockMs() >= m_deadline) {
        m_check.stop();
        emit autoLogoutExpired();
    }
}

void SessionState::setReturnToLogin() {
    m_returnToLogin = true;
    printLine("Return to login flag set");
    emit returnToLoginRequested();
}

bool SessionState::takeReturnToLogin() {
    return std::exchange(m_returnToLogin, false);
}

} // namespace selvarin::app
