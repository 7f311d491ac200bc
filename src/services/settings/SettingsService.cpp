/*
 * Reads and writes the user's plain settings through the preferences store passed in, which must
 * outlive the service. Each getter reads one key and falls back to its default from the keys
 * header when nothing is stored; each setter writes the value as given, with no range check.
 */
#include "services/settings/SettingsService.h"

#include "records/PreferenceKeys.h"
#include "records/PreferencesStore.h"

namespace selvarin::services {

namespace keys = records::keys;

SettingsService::SettingsService(records::PreferencesStore& store)
    : m_store(store) {}

bool SettingsService::agreed() const {
    return m_store.getBool(keys::agreed).value_or(keys::agreedDefault);
}

void SettingsService::setAgreed() {
    // Two writes: after this call both agreed and hasCompletedSetup read true.
    m_store.setBool(keys::agreed, true);
    m_store.setBool(keys::hasCompletedSetup, true);
}

bool SettingsService::hasCompletedSetup() const {
    return m_store.getBool(keys::hasCompletedSetup).value_or(keys::hasCompletedSetupDefault);
}

double SettingsService::autoLogoutMinutes() const {
    return m_store.getDouble(keys::autoLogoutMinutes).value_or(keys::autoLogoutMinutesDefault);
}

void SettingsService::setAutoLogoutMinutes(double minutes) {
    m_store.setDouble(keys::autoLogoutMinutes, minutes);
}

SettingsService::WindowSize SettingsService::windowSize() const {
    // Each dimension falls back on its own, so a stored width with no stored height gives that
    // width and the default height.
    return {m_store.getDouble(keys::windowWidth).value_or(keys::windowWidthDefault),
            m_store.getDouble(keys::windowHeight).value_or(keys::windowHeightDefault)};
}

void SettingsService::setWindowSize(WindowSize size) {
    m_store.setDouble(keys::windowWidth, size.width);
    m_store.setDouble(keys::windowHeight, size.height);
}

} // namespace selvarin::services
