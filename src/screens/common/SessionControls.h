#pragma once

#include <QObject>

namespace selvarin::screens {

// What the screens may do with the session that the application root keeps for the whole
// process: the idle timer, its limit, and the tray's request to return to the login screen.
class SessionControls : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // 0 or less: automatic logout is off.
    [[nodiscard]] virtual double autoLogoutMinutes() const = 0;
    // Stores the limit in the preferences; the timer follows at the next reset. False when the
    // store failed: the limit then stays as it was.
    [[nodiscard]] virtual bool saveAutoLogoutMinutes(double minutes) = 0;
    // (Re)arms the idle timer with the current limit, or disarms it when the limit is off.
    virtual void resetIdleTimer() = 0;
    virtual void cancelIdleTimer() = 0;
    // Reads and clears the tray's return-to-login request.
    [[nodiscard]] virtual bool takeReturnToLogin() = 0;
    // Ends this process and starts the program anew (after its data was reset).
    virtual void restartProgram() = 0;

signals:
    void returnToLoginRequested();
};

} // namespace selvarin::screens
