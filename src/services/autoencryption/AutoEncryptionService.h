#pragma once

#include "services/Timings.h"
#include "services/autoencryption/AutoEncryptionRecords.h"
#include "services/autoencryption/ExistingFilesScan.h"
#include "services/autoencryption/NewFileTracker.h"
#include "services/autoencryption/PrivateFolders.h"
#include "services/autoencryption/WatchLog.h"
#include "services/autoencryption/WatchedFileEncryption.h"
#include "services/autoencryption/WatchingLock.h"

#include "engine/files/FileIdentity.h"

#include <QCoroTask>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace selvarin::platform {
class FolderWatcher;
}

namespace selvarin::records {
class PreferencesStore;
}

namespace selvarin::services {

class WorkerPools;

// The one owner of folder watching: every file that appears under a watched folder (at any
// depth) is encrypted beside itself under that folder's key, once its writer has finished.
// The configuration is a sealed record in the preferences; the folder keys never reach the disk in
// clear and never appear on the console. The fields below mirror the record as last read or
// changed; every change is a read-modify-write of the stored record (never a write-back of
// these fields), and fails with the error when the record cannot be read or written. Encryptions
// run on the folder-watching pool and wait in its queue; the stored records are read and changed
// on the records worker. Use from one thread with a running event loop.
class AutoEncryptionService final : public QObject {
    Q_OBJECT
public:
    AutoEncryptionService(records::PreferencesStore& store, WorkerPools& pools,
                          const Timings& timings);
    ~AutoEncryptionService() override;

    // resumeWatching false only reads the stored state, for tools that change the configuration
    // without watching themselves.
    QCoro::Task<void> loadConfig(bool resumeWatching = true);
    QCoro::Task<void> saveConfig();
    QCoro::Task<bool> startWatching();
    QCoro::Task<void> stopWatching();
    QCoro::Task<void> addFolder(QString folder, QString key);
    QCoro::Task<void> removeFolder(QString folder);
    QCoro::Task<void> setDeleteOriginal(bool value);
    QCoro::Task<void> setEncryptExistingFiles(bool value);
    QCoro::Task<void> encryptExistingFilesManually();
    QCoro::Task<QStringList> getLogs();
    // The same for listings: fails when the stored log is not a list of text.
    QCoro::Task<QStringList> listLogsOrThrow();
    QCoro::Task<void> clearLogs();

    [[nodiscard]] bool isRunning() const noexcept { return m_isRunning; }
    // A copy (cheap: shared until changed), so a caller can remove folders while walking it.
    [[nodiscard]] QStringList folders() const { return m_folders; }
    [[nodiscard]] bool deleteOriginal() const noexcept { return m_deleteOriginal; }
    [[nodiscard]] bool encryptExistingFiles() const noexcept { return m_encryptExistingFiles; }
    // Why the last load found the stored configuration unreadable; nullopt after a good load.
    [[nodiscard]] const std::optional<QString>& configProblem() const noexcept {
        return m_configProblem;
    }
    // This process watches now (as opposed to the stored state saying watching is on).
    [[nodiscard]] bool watchesInThisProcess() const noexcept {
        return !m_watchSubscriptions.empty();
    }
    // The last start found another process of this user watching already.
    [[nodiscard]] bool watchesElsewhere() const noexcept { return m_watchesElsewhere; }
    [[nodiscard]] int watchCount() const noexcept {
        return static_cast<int>(m_watchSubscriptions.size());
    }

    // Nothing waits for its settle delay or is being encrypted.
    [[nodiscard]] bool isIdle() const noexcept;
    // Stops watching without changing the stored state, abandons waiting files and cancels the
    // encryptions in hand (their working files removed, originals kept); for a process that exits.
    QCoro::Task<void> shutdown();
    // Erases stored records (the reset of application data) with eraseRecords on the records
    // worker, with no write of this service's log in between, then stops watching and forgets
    // the configuration without writing anything: the stored records are gone and nothing old,
    // not even a log entry of a step that ended meanwhile, may come back. Fails with the error of
    // eraseRecords, watching and the entries waiting for the log then kept.
    QCoro::Task<void> forgetAfter(std::function<void()> eraseRecords);

    static constexpr int logCapacity = 100;

signals:
    void encryptedFileCreated(const QString& containerPath);
    // A file could not be encrypted and stays as it is for the rest of this run.
    void encryptionFailed(const QString& path, const QString& error);

private:
    struct Pending {
        qint64 due = 0; // ms since the epoch
        std::optional<engine::FileIdentity> snapshot;
        int changes = 0; // seen since it was reported: each one lengthens the settle delay
    };
    enum class Origin { NewFile, Existing };
    struct Taken {
        platform::FileKey key;
        engine::FileIdentity identity; // when it was taken
        Origin origin = Origin::NewFile;
    };

    bool watchFolder(const QString& folder);
    [[nodiscard]] bool allWatchersReady() const;
    // Drops the watches and every file waiting, and cancels the encryptions in hand.
    QCoro::Task<void> endWatchingRun();
    [[nodiscard]] QString lockFile() const;
    void onFileEvent(const QString& path);
    void onFileChanged(const QString& path);
    void onNameNotSupported(const QString& path);
    [[nodiscard]] qint64 settleDelayFor(int changes) const;
    void schedule(const QString& path, int changes);
    void sweep();
    [[nodiscard]] bool isAlreadyEncrypted(const QString& path) const;
    QCoro::Task<void> encryptFile(QString path, Taken taken);
    // What the encryption of path needs, or nullopt (with the reason on the console) when it is
    // not to be encrypted.
    [[nodiscard]] std::optional<WatchedFile> prepareEncryption(const QString& path,
                                                               const Taken& taken) const;
    QCoro::Task<void> reportEncrypted(QString path, Taken taken, WatchedFileOutcome outcome);
    // What follows an encryption that did not finish: a busy or changed file waits for its
    // writer, a failure is logged once.
    QCoro::Task<void> afterUnfinished(QString path, Taken taken, WatchedFileOutcome outcome,
                                      std::string failure);
    QCoro::Task<void> encryptExistingFilesInFolders();
    QCoro::Task<void> encryptExistingFiles(ExistingFiles listing,
                                           std::shared_ptr<std::atomic<bool>> stopping,
                                           const PrivateFolders& privateFolders);
    void notifyEncryptedFileCreated(const QString& containerPath);
    QCoro::Task<void> logActivity(QString message);
    void forgetState();
    [[nodiscard]] std::optional<QString> keyFor(const QString& path) const;
    void resetPersistedFields();
    void adopt(const AutoEncryptionConfig& config);
    // Applies apply to the stored configuration on the records worker, then adopts the result.
    QCoro::Task<void> changeConfig(std::function<bool(AutoEncryptionConfig&)> apply);

    QStringList m_folders;
    std::vector<std::pair<QString, QString>> m_folderKeys; // in the order they were added
    bool m_isRunning = false;
    bool m_deleteOriginal = false;
    bool m_encryptExistingFiles = false;
    std::optional<QString> m_configProblem;

    std::map<QString, std::unique_ptr<platform::FolderWatcher>> m_watchSubscriptions;
    QHash<QString, Pending> m_pending;
    QSet<QString> m_filesInProgress;  // being encrypted now
    QSet<QString> m_waitingForWriter; // new files still open for writing: their close brings them
    QSet<QString> m_unsupportedNames; // logged once each
    NewFileTracker m_tracker;
    PrivateFolders m_privateFolders;
    WatchingLock m_lock;
    bool m_watchesElsewhere = false;
    QTimer m_sweep;
    // One per run of watching, set when the run ends: the encryptions of that run see it.
    std::shared_ptr<std::atomic<bool>> m_stopping = std::make_shared<std::atomic<bool>>(false);
    records::PreferencesStore& m_store;
    WorkerPools& m_pools;
    const Timings& m_timings;
    AutoEncryptionRecords m_records;
    WatchLog m_log;
};

} // namespace selvarin::services
