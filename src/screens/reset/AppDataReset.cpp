#include "screens/reset/AppDataReset.h"

#include "screens/common/ScreenWorker.h"

#include "engine/EngineError.h"
#include "records/AppPaths.h"
#include "records/PreferenceKeys.h"
#include "records/PreferencesStore.h"
#include "services/WorkerCall.h"

#include <QFile>
#include <QFileInfo>

namespace selvarin::screens {

namespace keys = records::keys;

QStringList AppDataReset::preferenceKeys() {
    return QStringList(std::begin(keys::resetKeys), std::end(keys::resetKeys));
}

void AppDataReset::run() {
    const QString history = records::AppPaths::loginHistoryFile();
    QFile file(history);
    if (QFileInfo(history).exists() && !file.remove()) {
        throw engine::FileSystemError("Cannot delete the login history: " +
                                          file.errorString().toStdString(),
                                      history.toStdString());
    }
    records::PreferencesStore& store = records::PreferencesStore::shared();
    for (const QString& key : keys::resetKeys) {
        store.remove(key);
    }
}

QCoro::Task<void> AppDataReset::runInBackground() {
    QCoro::Task<void> reset =
        services::runOnWorker<void>(screenWorker(), [](const services::ProgressReport&) { run(); });
    co_await std::move(reset);
}

} // namespace selvarin::screens
