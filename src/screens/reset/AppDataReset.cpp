/*
 * Wipes the stored user data in one preferences-store change: the login-history file and the reset
 * keys. The hidden-files entry is kept while the storage still holds hidden files. runInBackground
 * runs the wipe on the records worker and only then makes the auto-encryption service drop its
 * in-memory state.
 */
#include "screens/reset/AppDataReset.h"

#include "engine/EngineError.h"
#include "records/AppPaths.h"
#include "records/PreferenceKeys.h"
#include "records/PreferencesStore.h"
#include "services/AutoEncryptionService.h"
#include "services/HiddenFilesService.h"
#include "services/RecordsWorker.h"
#include "services/WorkerCall.h"

#include <QFile>
#include <QFileInfo>

namespace selvarin::screens {

namespace keys = records::keys;

QStringList AppDataReset::preferenceKeys() {
    return QStringList(std::begin(keys::resetKeys), std::end(keys::resetKeys));
}

bool AppDataReset::keepsHiddenFilesRegistry() {
    return services::HiddenFilesService::storageHoldsFiles();
}

bool AppDataReset::run() {
    bool keepHiddenFilesRegistry = false;
    records::PreferencesStore::shared().change([&](records::PreferencesValues& values) {
        keepHiddenFilesRegistry = keepsHiddenFilesRegistry();
        const QString history = records::AppPaths::loginHistoryFile();
        QFile file(history);
        // A missing file is not an error; one that exists but cannot be removed aborts the change
        // with the file's path.
        if (QFileInfo(history).exists() && !file.remove()) {
            throw engine::FileSystemError("Cannot delete the login history: " +
                                              file.errorString().toStdString(),
                                          history.toStdString());
        }
        for (const QString& key : keys::resetKeys) {
            // Removal follows the order of resetKeys, and hiddenFilesConfig is the only key that
            // can be skipped.
            if (keepHiddenFilesRegistry && key == keys::hiddenFilesConfig) {
                continue;
            }
            values.remove(key);
        }
    });
    return keepHiddenFilesRegistry;
}

QCoro::Task<void> AppDataReset::runInBackground() {
    QCoro::Task<void> reset = services::runOnWorker<void>(
        services::recordsWorker(), [](const services::ProgressReport&) { run(); });
    co_await std::move(reset);
    // Reached only when the awaited reset did not throw; on failure the service keeps its state.
    services::AutoEncryptionService::instance().forgetState();
}

} // namespace selvarin::screens
