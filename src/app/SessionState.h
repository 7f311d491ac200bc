#pragma once

#include <QObject>
#include <QTimer>

namespace selvarin::app {

// The values that outlive every screen and every logout, one per process (kept by the session
// controls of the application root): the auto-logout limit and its single timer, and the
// return-to-login flag set from the tray.
class SessionState final : public QObject {
    Q_OBJECT
public:
    SessionState();

    // 0 or less: automatic logout is off.
    double autoLogoutMinutes = 0;

    // The one auto-logout deadline; arming replaces any pending one. Measured on a clock that
    // keeps running while the machine sleeps, so a resume past the deadline logs out at once.
    void armAutoLogout(qint64 milliseconds);
    void cancelAutoLogout();
    [[nodiscard]] bool autoLogoutArmed() const noexcept { return m_check.isActive(); }

    void setReturnToLogin();
    // Reads and clears the flag.
    [[nodiscard]] bool takeReturnToLogin();
    [[nodiscard]] bool returnToLoginPending() const noexcept { return m_returnToLogin; }

signals:
    void autoLogoutExpired();
    void returnToLoginRequested();

private:
    void checkDeadline();

    QTimer m_check;
    qint64 m_deadline = 0; // ms on the boot clock
    bool m_returnToLogin = false;
};

} // namespace selvarin::app
