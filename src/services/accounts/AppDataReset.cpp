/*
 * Erases the user's login history and a fixed list of preference entries, sparing the hidden-files
 * registry entry while the storage folder holds files. run does the work synchronously inside one
 * preferences change. runInBackground hands run to the auto-encryption service's forgetAfter, so
 * it executes on the records worker and the service then drops its in-memory state.
 */
#include "services/accounts/AppDataReset.h"

#include "engine/base/EngineError.h"
#include "records/AppPaths.h"
#include "records/PreferenceKeys.h"
#include "records/PreferencesStore.h"
#include "services/autoencryption/AutoEncryptionService.h"
#include "services/hidden/HiddenFilesService.h"

#include <QFile>
#include <QFileInfo>

namespace selvarin::services {

namespace keys = records::keys;

QStringList AppDataReset::preferenceKeys() {
    return QStringList(std::begin(keys::resetKeys), std::end(keys::resetKeys));
}

bool AppDataReset::keepsHiddenFilesRegistry() {
    return services::HiddenFilesService::storageHoldsFiles();
}

bool AppDataReset::run(records::PreferencesStore& store) {
    bool keepHiddenFilesRegistry = false;
    store.change([&](records::PreferencesValues& values) {
        // Must stay inside the callback: computed before store.change, the answer would no longer
        // be taken under the preferences lock.
        keepHiddenFilesRegistry = keepsHiddenFilesRegistry();
        const QString history = records::AppPaths::loginHistoryFile();
        QFile file(history);
        // A missing history file is not an error; only an existing file that cannot be removed
        // aborts, and the throw leaves the callback before any values.remove runs.
        if (QFileInfo(history).exists() && !file.remove()) {
            throw engine::FileSystemError("Cannot delete the login history: " +
                                              file.errorString().toStdString(),
                                          history.toStdString());
        }
        for (const QString& key : keys::resetKeys) {
            if (keepHiddenFilesRegistry && key == keys::hiddenFilesConfig) {
                continue;
            }
            values.remove(key);
        }
    });
    return keepHiddenFilesRegistry;
}

QCoro::Task<void> AppDataReset::runInBackground(records::PreferencesStore& store,
                                                services::AutoEncryptionService& autoEncryption) {
    QCoro::Task<void> reset =
        autoEncryption.forgetAfter([store = &store] { static_cast<void>(run(*store)); });
    co_await std::move(reset);
}

} // namespace selvarin::services
