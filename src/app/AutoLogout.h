#pragma once

#include "screens/common/SessionControls.h"

#include <functional>

namespace selvarin::app {

// The idle limit and its one process-wide timer.
class AutoLogout final {
public:
    AutoLogout() = delete;

    static void loadSettings();
    // False when the store failed; the limit in memory then stays as it was.
    static bool saveSettings(double minutes);
    // (Re)arms the timer, or disarms it when the limit is off.
    static void resetTimer();
    static void cancelTimer();
    // What expiry does: set once by the application root.
    static void onExpiry(std::function<void()> logout);
};

// The session as the screens see it, over the process-wide session state.
class AppSessionControls final : public screens::SessionControls {
    Q_OBJECT
public:
    explicit AppSessionControls(QObject* parent = nullptr);

    [[nodiscard]] double autoLogoutMinutes() const override;
    [[nodiscard]] bool saveAutoLogoutMinutes(double minutes) override;
    void resetIdleTimer() override;
    void cancelIdleTimer() override;
    [[nodiscard]] bool takeReturnToLogin() override;
    void restartProgram() override { emit restartRequested(); }

signals:
    void restartRequested();
};

} // namespace selvarin::app
