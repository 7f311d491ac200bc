/*
 * Keeps the auto-encryption service's in-memory configuration, mirrors each change to the stored
 * record and drives its log and lifecycle. Every configuration edit goes through changeConfig,
 * which runs a read-modify-write on the records worker and then adopts the stored result, so the
 * fields follow what was actually stored rather than this process's copy. loadConfig decides
 * whether watching must start again. shutdown ends the watching run and then waits for the log.
 * forgetAfter holds the log, runs an erasure on the records worker and then clears all runtime
 * state.
 */
#include "services/autoencryption/AutoEncryptionService.h"

#include "services/WorkerCall.h"
#include "services/WorkerPools.h"
#include "services/autoencryption/AutoEncryptionRecords.h"

#include "engine/base/Console.h"
#include "engine/base/EngineError.h"
#include "platform/FolderWatcher.h"
#include "records/PreferencesStore.h"

#include <QCoroTimer>

namespace selvarin::services {

namespace {

std::string listText(const QStringList& items) {
    return "[" + items.join(QStringLiteral(", ")).toStdString() + "]";
}

std::string boolText(bool value) {
    return value ? "true" : "false";
}

} // namespace

AutoEncryptionService::AutoEncryptionService(records::PreferencesStore& store, WorkerPools& pools,
                                             const Timings& timings)
    : m_store(store)
    , m_pools(pools)
    , m_timings(timings)
    , m_records(store)
    , m_log(m_records, pools, logCapacity) {
    // The sweep timer is only configured and connected here; it is stopped again in forgetState.
    m_sweep.setInterval(m_timings.settleSweep);
    connect(&m_sweep, &QTimer::timeout, this, &AutoEncryptionService::sweep);
}

AutoEncryptionService::~AutoEncryptionService() = default;

// Only pending paths and running encryptions count; log writes and an ongoing scan are not
// considered.
bool AutoEncryptionService::isIdle() const noexcept {
    return m_pending.isEmpty() && m_filesInProgress.isEmpty();
}

// m_configProblem is left alone: loadConfig sets it right after this call.
void AutoEncryptionService::resetPersistedFields() {
    m_folders.clear();
    m_folderKeys.clear();
    m_isRunning = false;
    m_deleteOriginal = false;
    m_encryptExistingFiles = false;
}

void AutoEncryptionService::adopt(const AutoEncryptionConfig& config) {
    m_folders = config.folders;
    m_folderKeys = config.folderKeys;
    m_isRunning = config.isRunning;
    m_deleteOriginal = config.deleteOriginal;
    m_encryptExistingFiles = config.encryptExistingFiles;
    // Adopting a configuration clears any earlier load problem.
    m_configProblem.reset();
}

QCoro::Task<void>
AutoEncryptionService::changeConfig(std::function<bool(AutoEncryptionConfig&)> apply) {
    QCoro::Task<AutoEncryptionConfig> change = runOnWorker<AutoEncryptionConfig>(
        m_pools.records(), [records = m_records, apply](const ProgressReport&) mutable {
            return records.changeConfig(apply);
        });
    const AutoEncryptionConfig stored = co_await std::move(change);
    // Reached only after the write succeeded; an exception from the worker propagates and leaves
    // the fields as they were.
    adopt(stored);
}

QCoro::Task<void> AutoEncryptionService::loadConfig(bool resumeWatching) {
    std::optional<AutoEncryptionConfig> config;
    try {
        QCoro::Task<std::optional<AutoEncryptionConfig>> open =
            runOnWorker<std::optional<AutoEncryptionConfig>>(
                m_pools.records(),
                [records = m_records](const ProgressReport&) { return records.loadConfig(); });
        config = co_await std::move(open);
    } catch (const std::exception& error) {
        printLine("Error loading auto encryption config: " + engine::errorText(error));
        resetPersistedFields();
        m_configProblem = QString::fromStdString(engine::errorText(error));
        co_return;
    }
    // With no stored record the in-memory state is left as it was.
    if (!config) {
        printLine("No auto-encryption configuration found in the preferences store");
        co_return;
    }
    printLine("Loading auto-encryption configuration from the preferences store");
    // Read before adopt overwrites the fields.
    const bool wasRunning = m_isRunning;
    const bool watchedFolderChanged =
        config->folders != m_folders || config->folderKeys != m_folderKeys;
    const bool scanChanged = m_encryptExistingFiles != config->encryptExistingFiles;
    adopt(*config);
    // Watching that goes on under the same configuration is left as it is: a restart walks every
    // tree again and forgets which files were there before.
    const bool unchanged =
        watchesInThisProcess() && wasRunning && !watchedFolderChanged && !scanChanged;
    printLine("Loaded auto-encryption config: " + std::to_string(m_folders.size()) +
              " folders, running: " + boolText(m_isRunning));
    printLine("Loaded folders: " + listText(m_folders));
    try {
        if (resumeWatching && m_isRunning && !m_folders.isEmpty() && !unchanged) {
            QCoro::Task<bool> start = startWatching();
            co_await std::move(start);
            printLine("Auto-encryption watching started for " + std::to_string(m_folders.size()) +
                      " folders");
        }
    } catch (const std::exception& error) {
        // A failed start resets the in-memory fields but leaves the stored record and
        // m_configProblem as they are.
        printLine("Error loading auto encryption config: " + engine::errorText(error));
        resetPersistedFields();
    }
}

QCoro::Task<void> AutoEncryptionService::saveConfig() {
    // Only the running state is this service's to store; folders, keys and options stay as
    // they are stored, whoever changed them last.
    printLine("Saving auto-encryption config...");
    printLine("Running status: " + boolText(m_isRunning));
    // Copied so the lambda running on the worker does not read the member.
    const bool running = m_isRunning;
    try {
        QCoro::Task<void> change = changeConfig([running](AutoEncryptionConfig& config) {
            config.isRunning = running;
            return true;
        });
        co_await std::move(change);
        // Printed after adopt, so it shows the stored folder list.
        printLine("Folders saved: " + listText(m_folders));
        printLine("Auto-encryption config saved successfully");
    } catch (const std::exception& error) {
        printLine("Error saving auto encryption config: " + engine::errorText(error));
        // Rethrown after the console line, so callers still see the failure.
        throw;
    }
}

QCoro::Task<void> AutoEncryptionService::addFolder(QString folder, QString key) {
    // Decided on the stored list, not on this copy: a folder another process added meanwhile
    // keeps its key too.
    QCoro::Task<void> change = changeConfig([folder, key](AutoEncryptionConfig& config) {
        // A folder already listed is a no-op: nothing is written and its stored key stays.
        if (config.folders.contains(folder)) {
            return false;
        }
        config.folders.push_back(folder);
        // Any stray key entry for this folder is dropped first, leaving exactly one key per
        // folder.
        std::erase_if(config.folderKeys, [&](const auto& entry) { return entry.first == folder; });
        config.folderKeys.emplace_back(folder, key);
        return true;
    });
    co_await std::move(change);
    // Watching starts only while running with the lock held, and never twice for a folder that
    // already has a subscription.
    if (m_isRunning && m_lock.held() && !m_watchSubscriptions.contains(folder) &&
        watchFolder(folder)) {
        // Which of its files were there before is known before the folder counts as watched.
        while (!allWatchersReady()) {
            // Polls every 10 ms until the watchers report ready.
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        }
    }
}

QCoro::Task<void> AutoEncryptionService::removeFolder(QString folder) {
    QCoro::Task<void> change = changeConfig([folder](AutoEncryptionConfig& config) {
        const bool listed = config.folders.removeAll(folder) > 0;
        const auto keys = std::erase_if(config.folderKeys,
                                        [&](const auto& entry) { return entry.first == folder; });
        // True when either the folder or a stray key entry went; otherwise nothing is written.
        return listed || keys > 0;
    });
    co_await std::move(change);
    // If the stored change throws, this line is not reached and the subscription stays.
    m_watchSubscriptions.erase(folder);
}

QCoro::Task<void> AutoEncryptionService::setDeleteOriginal(bool value) {
    QCoro::Task<void> change = changeConfig([value](AutoEncryptionConfig& config) {
        config.deleteOriginal = value;
        // Written even when the value is already stored.
        return true;
    });
    co_await std::move(change);
    // Logged only after the stored change succeeded.
    QCoro::Task<void> log =
        logActivity(value ? QStringLiteral("Original files will be deleted after encryption")
                          : QStringLiteral("Original files will be preserved"));
    co_await std::move(log);
}

QCoro::Task<void> AutoEncryptionService::setEncryptExistingFiles(bool value) {
    QCoro::Task<void> change = changeConfig([value](AutoEncryptionConfig& config) {
        config.encryptExistingFiles = value;
        return true;
    });
    co_await std::move(change);
    QCoro::Task<void> log =
        logActivity(value ? QStringLiteral("Existing files will be encrypted when starting")
                          : QStringLiteral("Only new files will be encrypted"));
    co_await std::move(log);
}

QCoro::Task<void> AutoEncryptionService::encryptExistingFilesManually() {
    // Scans whatever the encryptExistingFiles option says.
    QCoro::Task<void> scan = encryptExistingFilesInFolders();
    co_await std::move(scan);
}

QCoro::Task<void> AutoEncryptionService::logActivity(QString message) {
    QCoro::Task<void> add = m_log.add(std::move(message));
    co_await std::move(add);
}

QCoro::Task<QStringList> AutoEncryptionService::getLogs() {
    QCoro::Task<QStringList> read = m_log.get();
    co_return co_await std::move(read);
}

QCoro::Task<QStringList> AutoEncryptionService::listLogsOrThrow() {
    QCoro::Task<QStringList> read = m_log.listOrThrow();
    co_return co_await std::move(read);
}

QCoro::Task<void> AutoEncryptionService::clearLogs() {
    QCoro::Task<void> clear = m_log.clear();
    co_await std::move(clear);
}

QCoro::Task<void> AutoEncryptionService::shutdown() {
    QCoro::Task<void> end = endWatchingRun();
    co_await std::move(end);
    // Waiting comes after the watching run has ended, so the run's last entries are included.
    QCoro::Task<void> written = m_log.untilWritten(std::chrono::milliseconds(20));
    co_await std::move(written);
}

QCoro::Task<void> AutoEncryptionService::forgetAfter(std::function<void()> eraseRecords) {
    // A write already queued on the records worker would land after the erasure.
    m_log.hold();
    QCoro::Task<void> written = m_log.untilWritten(std::chrono::milliseconds(5));
    co_await std::move(written);
    try {
        QCoro::Task<void> erase = runOnWorker<void>(
            m_pools.records(), [eraseRecords](const ProgressReport&) { eraseRecords(); });
        co_await std::move(erase);
    } catch (...) {
        m_log.release();
        throw;
    }
    // Entries held since hold() are dropped instead of written into the erased preferences.
    m_log.discard();
    forgetState();
}

void AutoEncryptionService::forgetState() {
    m_watchSubscriptions.clear();
    m_pending.clear();
    m_waitingForWriter.clear();
    m_sweep.stop();
    // Encryptions in hand end at their next chunk, their originals kept.
    m_stopping->store(true);
    m_stopping = std::make_shared<std::atomic<bool>>(false);
    m_tracker.clear();
    m_lock.release();
    // Clears the fields directly; nothing is reloaded from the store.
    resetPersistedFields();
    m_configProblem.reset();
    printLine("Auto-encryption stopped and its configuration forgotten after the reset");
}

} // namespace selvarin::services
