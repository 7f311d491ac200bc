#pragma once

#include "SessionState.h"

#include "screens/common/SessionControls.h"

#include <functional>

namespace selvarin::services {
class SettingsService;
}

namespace selvarin::app {

// The session as the screens see it: the idle limit, kept in the preferences, its one timer
// and the tray's request to return to the login screen, over the session state of the process.
class AppSessionControls final : public screens::SessionControls {
    Q_OBJECT
public:
    explicit AppSessionControls(services::SettingsService& settings, QObject* parent = nullptr);

    [[nodiscard]] SessionState& state() noexcept { return m_state; }

    // Reads the stored idle limit.
    void loadSettings();
    // What expiry does: set once by the application root.
    void onExpiry(std::function<void()> logout);

    [[nodiscard]] double autoLogoutMinutes() const override;
    [[nodiscard]] bool saveAutoLogoutMinutes(double minutes) override;
    void resetIdleTimer() override;
    void cancelIdleTimer() override;
    [[nodiscard]] bool takeReturnToLogin() override;
    void restartProgram() override { emit restartRequested(); }

signals:
    void restartRequested();

private:
    services::SettingsService& m_settings;
    SessionState m_state;
};

} // namespace selvarin::app
