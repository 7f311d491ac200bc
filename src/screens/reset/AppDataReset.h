#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace selvarin::screens {

// Forgetting what the application has learnt about its user: the login history and the
// preferences entries of the agreement, the account, the window, auto-logout, auto-encryption
// and hidden files. The users file, the storage folder, containers and every other entry stay.
// What runs in memory (watchers, the auto-logout limit, the activity log) stays until the next
// start.
class AppDataReset final {
public:
    AppDataReset() = delete;

    // The entries a reset removes, in the order it removes them.
    [[nodiscard]] static QStringList preferenceKeys();

    // Deletes the login-history file when there is one, then removes the entries one by one.
    // Fails with the engine's error at the first step that fails; what was removed before stays
    // removed.
    static void run();
    // run() on the screens' worker.
    [[nodiscard]] static QCoro::Task<void> runInBackground();
};

} // namespace selvarin::screens
