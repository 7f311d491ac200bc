/*
 * Keeps the idle limit in the shared preferences store and the process-wide SessionState
 * singleton, and defines an AppSessionControls whose methods forward to the static AutoLogout
 * functions, so every such object sees one limit and one timer. loadSettings falls back to the
 * key's default when nothing is stored, and resetTimer turns the limit into milliseconds and arms
 * the state's timer. The handler set through onExpiry replaces any earlier one.
 */
#include "AutoLogout.h"

#include "SessionState.h"

#include "engine/Console.h"
#include "engine/EngineError.h"
#include "records/PreferenceKeys.h"
#include "records/PreferencesStore.h"

#include <cmath>

namespace selvarin::app {

namespace keys = records::keys;
using records::PreferencesStore;

void AutoLogout::loadSettings() {
    try {
        // value_or gives the key's default when no value is stored; a throwing store is caught
        // below and only logged.
        const double minutes = PreferencesStore::shared()
                                   .getDouble(keys::autoLogoutMinutes)
                                   .value_or(keys::autoLogoutMinutesDefault);
        SessionState::instance().autoLogoutMinutes = minutes;
        printLine("Loaded auto logout setting: " + decimalText(minutes) + " minutes");
    } catch (const std::exception& error) {
        printLine(std::string("Error loading auto logout settings: ") + error.what());
    }
}

bool AutoLogout::saveSettings(double minutes) {
    try {
        // Stored first, so if setDouble throws, the singleton's limit keeps its old value and
        // false is returned.
        PreferencesStore::shared().setDouble(keys::autoLogoutMinutes, minutes);
        SessionState::instance().autoLogoutMinutes = minutes;
        printLine("Saved auto logout setting: " + decimalText(minutes) + " minutes");
        return true;
    } catch (const engine::EngineError& error) {
        printLine("Error saving auto logout settings: " + error.text());
    }
    return false;
}

void AutoLogout::resetTimer() {
    SessionState& session = SessionState::instance();
    session.cancelAutoLogout();
    if (session.autoLogoutMinutes > 0) {
        // For example 2.5 minutes rounds to 150 s and arms 150000 ms.
        const long long seconds = std::llround(session.autoLogoutMinutes * 60);
        printLine("Setting auto logout timer for " + decimalText(session.autoLogoutMinutes) +
                  " minutes (" + std::to_string(seconds) + " seconds)");
        session.armAutoLogout(seconds * 1000);
    } else {
        printLine("Auto logout is disabled");
    }
}

void AutoLogout::cancelTimer() {
    SessionState::instance().cancelAutoLogout();
}

void AutoLogout::onExpiry(std::function<void()> logout) {
    SessionState& session = SessionState::instance();
    // Drops every earlier handler on the singleton, so only the latest logout action runs on
    // expiry.
    QObject::disconnect(&session, &SessionState::autoLogoutExpired, nullptr, nullptr);
    QObject::connect(&session, &SessionState::autoLogoutExpired, &session, [logout] {
        printLine("Auto logout timer expired - logging out");
        logout();
    });
}

double AppSessionControls::autoLogoutMinutes() const {
    return SessionState::instance().autoLogoutMinutes;
}

bool AppSessionControls::saveAutoLogoutMinutes(double minutes) {
    return AutoLogout::saveSettings(minutes);
}

void AppSessionControls::resetIdleTimer() {
    AutoLogout::resetTimer();
}

void AppSessionControls::cancelIdleTimer() {
    AutoLogout::cancelTimer();
}

bool AppSessionControls::takeReturnToLogin() {
    return SessionState::instance().takeReturnToLogin();
}

AppSessionControls::AppSessionControls(QObject* parent)
    : SessionControls(parent) {
    // Each AppSessionControls relays the singleton's request on its own, so every instance
    // receives it.
    connect(&SessionState::instance(), &SessionState::returnToLoginRequested, this,
            &SessionControls::returnToLoginRequested);
}

} // namespace selvarin::app
