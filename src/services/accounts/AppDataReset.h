#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

namespace selvarin::records {
class PreferencesStore;
}

namespace selvarin::services {
class AutoEncryptionService;
}

namespace selvarin::services {

// Forgetting what the application has learnt about its user: the login history and the
// preferences entries of the agreement, the account, the window, auto-logout, auto-encryption
// and hidden files. The users file, the storage folder, containers and every other entry stay.
// While the storage folder holds hidden files the hidden-files registry stays too: it is the
// only way back to them. Afterwards auto-encryption stops and forgets its configuration, so
// nothing old is written back; the auto-logout limit and the activity log in memory stay until
// the next start.
class AppDataReset final {
public:
    AppDataReset() = delete;

    // The entries a reset removes, in the order it removes them.
    [[nodiscard]] static QStringList preferenceKeys();

    // Deletes the login-history file when there is one, then removes the entries, all in one
    // change of the preferences; the registry stays when the storage folder holds files at that
    // moment (decided under the preferences lock, which a hide holds until its file is stored).
    // Answers whether the registry stayed. Fails with the engine's error; when deleting the
    // history fails, no entry is removed.
    static bool run(records::PreferencesStore& store);
    // Whether a reset now keeps the registry: the storage folder holds files.
    [[nodiscard]] static bool keepsHiddenFilesRegistry();
    // run() on the records worker, with no write of the auto-encryption log in between; then the
    // auto-encryption service forgets its state.
    [[nodiscard]] static QCoro::Task<void>
    runInBackground(records::PreferencesStore& store,
                    services::AutoEncryptionService& autoEncryption);
};

} // namespace selvarin::services
