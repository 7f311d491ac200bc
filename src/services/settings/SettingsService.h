#pragma once

namespace selvarin::records {
class PreferencesStore;
}

namespace selvarin::services {

// The user's settings that are plain values in the preferences: the accepted terms of use, the
// auto-logout time and the window's size. Reads answer the stored value or its default; every
// call throws the store's error when the preferences cannot be read or written.
class SettingsService final {
public:
    struct WindowSize {
        double width = 0;
        double height = 0;
    };

    explicit SettingsService(records::PreferencesStore& store);

    [[nodiscard]] bool agreed() const;
    // The terms accepted, which also completes the first setup.
    void setAgreed();
    [[nodiscard]] bool hasCompletedSetup() const;

    // 0 is never.
    [[nodiscard]] double autoLogoutMinutes() const;
    void setAutoLogoutMinutes(double minutes);

    [[nodiscard]] WindowSize windowSize() const;
    void setWindowSize(WindowSize size);

private:
    records::PreferencesStore& m_store;
};

} // namespace selvarin::services
