#include "SessionState.h"

#include "engine/base/Console.h"

#include <ctime>

namespace selvarin::app {

namespace {

// Unlike the monotonic clock behind QTimer, the boot clock also counts time spent suspended.
qint64 bootClockMs() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<qint64>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

} // namespace

SessionState::SessionState() {
    m_check.setInterval(250);
    connect(&m_check, &QTimer::timeout, this, &SessionState::checkDeadline);
}

void SessionState::armAutoLogout(qint64 milliseconds) {
    m_deadline = bootClockMs() + milliseconds;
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
