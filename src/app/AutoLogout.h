#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace selvarin::ui {
class MessageBar;
}

namespace selvarin::app {

// The idle limit and its one process-wide timer.
class AutoLogout final {
public:
    AutoLogout() = delete;

    static void loadSettings();
    static void saveSettings(double minutes);
    // (Re)arms the timer, or disarms it when the limit is off.
    static void resetTimer();
    static void cancelTimer();
    // What expiry does: set once by the application root.
    static void onExpiry(std::function<void()> logout);

    // The home screen's settings dialog: six choices, Save / Cancel.
    static void configure(QWidget* parent, ui::MessageBar* messageBar);

    // "Auto logout set to 5 minutes", "... 1 minute", "Auto logout disabled".
    [[nodiscard]] static QString confirmation(double minutes);
};

} // namespace selvarin::app
