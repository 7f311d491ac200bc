/*
 * Implements the screens' session interface over one owned SessionState. The idle limit is read
 * from and written to SettingsService and mirrored into the state's autoLogoutMinutes, which
 * resetIdleTimer turns into an armed timer. Expiry runs the callback given to onExpiry, and the
 * state's request to return to login is relayed as this object's own signal. loadSettings should
 * run before the first resetIdleTimer, or the timer uses whatever limit the state already held.
 */
#include "AppSessionControls.h"

#include "engine/base/Console.h"
#include "engine/base/EngineError.h"
#include "services/settings/SettingsService.h"

#include <cmath>

namespace selvarin::app {

AppSessionControls::AppSessionControls(services::SettingsService& settings, QObject* parent)
    : SessionControls(parent)
    , m_settings(settings) {
    // A signal-to-signal connection, so the state's request reaches the screens through this
    // object's signal.
    connect(&m_state, &SessionState::returnToLoginRequested, this,
            &SessionControls::returnToLoginRequested);
}

void AppSessionControls::loadSettings() {
    // Any std::exception is caught, so a failed read only logs and leaves the limit in memory
    // unchanged.
    try {
        const double minutes = m_settings.autoLogoutMinutes();
        m_state.autoLogoutMinutes = minutes;
        printLine("Loaded auto logout setting: " + decimalText(minutes) + " minutes");
    } catch (const std::exception& error) {
        printLine(std::string("Error loading auto logout settings: ") + error.what());
    }
}

bool AppSessionControls::saveAutoLogoutMinutes(double minutes) {
    try {
        // The store is written before memory, so a throwing store leaves the in-memory limit as it
        // was; only EngineError is caught here.
        m_settings.setAutoLogoutMinutes(minutes);
        m_state.autoLogoutMinutes = minutes;
        printLine("Saved auto logout setting: " + decimalText(minutes) + " minutes");
        return true;
    } catch (const engine::EngineError& error) {
        printLine("Error saving auto logout settings: " + error.text());
    }
    return false;
}

void AppSessionControls::resetIdleTimer() {
    m_state.cancelAutoLogout();
    // The old timer is cancelled first, so it can never fire after a reset; a limit of zero or
    // below leaves no timer armed.
    if (m_state.autoLogoutMinutes > 0) {
        // Rounded to whole seconds: 0.5 minutes gives 30 s, armed as 30000 ms; 1.25 minutes gives
        // 75 s.
        const long long seconds = std::llround(m_state.autoLogoutMinutes * 60);
        printLine("Setting auto logout timer for " + decimalText(m_state.autoLogoutMinutes) +
                  " minutes (" + std::to_string(seconds) + " seconds)");
        m_state.armAutoLogout(seconds * 1000);
    } else {
        printLine("Auto logout is disabled");
    }
}

void AppSessionControls::cancelIdleTimer() {
    m_state.cancelAutoLogout();
}

void AppSessionControls::onExpiry(std::function<void()> logout) {
    // Every earlier expiry handler is dropped first, so calling onExpiry again replaces the action
    // instead of adding a second logout.
    QObject::disconnect(&m_state, &SessionState::autoLogoutExpired, nullptr, nullptr);
    QObject::connect(&m_state, &SessionState::autoLogoutExpired, &m_state, [logout] {
        printLine("Auto logout timer expired - logging out");
        logout();
    });
}

double AppSessionControls::autoLogoutMinutes() const {
    return m_state.autoLogoutMinutes;
}

bool AppSessionControls::takeReturnToLogin() {
    return m_state.takeReturnToLogin();
}

} // namespace selvarin::app
