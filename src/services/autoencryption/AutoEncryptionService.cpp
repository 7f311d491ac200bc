#include "services/autoencryption/AutoEncryptionService.h"

#include "services/ConsoleName.h"
#include "services/WorkerCall.h"
#include "services/WorkerPools.h"
#include "services/autoencryption/AutoEncryptionRecords.h"
#include "services/autoencryption/ContainerAlias.h"

#include "engine/base/Console.h"
#include "engine/base/EngineError.h"
#include "engine/files/FileIdentity.h"
#include "engine/format/AdvancedEncryptionService.h"
#include "platform/FileActivity.h"
#include "platform/FolderWatcher.h"
#include "platform/NativeNames.h"
#include "platform/TreeWalk.h"
#include "records/PreferenceKeys.h"
#include "records/PreferencesStore.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <tuple>
#include <unistd.h>

namespace selvarin::services {

using engine::AdvancedEncryptionService;
using engine::GeneralError;

namespace {

std::string listText(const QStringList& items) {
    return "[" + items.join(QStringLiteral(", ")).toStdString() + "]";
}

std::string boolText(bool value) {
    return value ? "true" : "false";
}

qint64 nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

// Of the name itself, never of a link's target; nullopt when nothing is there or it is unreadable.
std::optional<engine::FileIdentity> identityOf(const QString& path) {
    try {
        return engine::FileIdentity::ofPath(platform::nativePathOf(path).toStdString());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool isFile(const QString& path) {
    const auto status = platform::statusOf(path, false);
    return status && status->kind == platform::EntryKind::File;
}

// Same file, same content: what matters for its container and for deleting it. (A chmod or a
// second name moves the status-change time without changing either.)
bool sameContent(const engine::FileIdentity& a, const engine::FileIdentity& b) {
    return a.sameObject(b) && a.size == b.size && a.modifiedNs == b.modifiedNs;
}

struct EncryptionOutcome {
    QString containerPath;
    bool originalDeleted = false;
    bool changedMeanwhile = false;
    bool busy = false; // another operation holds the file's working file
};

// Whether another operation (in this process or another) holds the working file that an
// encryption of path would write: the engine would refuse, and the file is only busy, not failed.
bool workingFileBusy(const std::string& file) {
    const std::string working = file + std::string(AdvancedEncryptionService::encryptingSuffix);
    const int fd = ::open(working.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    const bool busy = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return busy;
}

// Blocking: the encryption of one file, its check that nothing changed meanwhile, and the
// removal of its original.
EncryptionOutcome encryptOnWorker(const QString& path, const QString& key, bool deleteOriginal,
                                  const std::shared_ptr<std::atomic<bool>>& stopping,
                                  const engine::FileIdentity& before, bool containerExists) {
    const std::string file = platform::nativePathOf(path).toStdString();
    const auto progress = [&](double done) {
        if (done == 1.0) {
            printLine("Auto encryption completed for: " + consoleName(path));
        }
    };
    const auto cancelled = [stopping] { return stopping->load(); };
    if (workingFileBusy(file)) {
        EncryptionOutcome outcome;
        outcome.busy = true;
        return outcome;
    }
    std::string container;
    if (containerExists) {
        // Never replaces the container that is there: this file's goes to the next free name.
        const ContainerAlias alias(file);
        container = AdvancedEncryptionService::encryptFile(alias.path(), progress,
                                                           key.toStdString(), cancelled);
    } else {
        container =
            AdvancedEncryptionService::encryptFile(file, progress, key.toStdString(), cancelled);
    }
    EncryptionOutcome outcome{platform::pathFromNative(QByteArray::fromStdString(container))};
    // A container of content that changed meanwhile is stale: drop our own fresh container and
    // look again once the writer is done.
    const std::optional<engine::FileIdentity> after = engine::FileIdentity::ofPath(file);
    if (!after || !sameContent(*after, before) || platform::isOpenForWriting(path)) {
        ::unlink(container.c_str());
        outcome.changedMeanwhile = true;
        return outcome;
    }
    if (deleteOriginal && !stopping->load()) {
        if (!engine::removeIfUnchanged(file, *after)) {
            ::unlink(container.c_str());
            outcome.changedMeanwhile = true;
            return outcome;
        }
        outcome.originalDeleted = true;
    }
    return outcome;
}

} // namespace

AutoEncryptionService::AutoEncryptionService(records::PreferencesStore& store, WorkerPools& pools,
                                             const Timings& timings)
    : m_store(store)
    , m_pools(pools)
    , m_timings(timings)
    , m_records(store) {
    m_sweep.setInterval(m_timings.settleSweep);
    connect(&m_sweep, &QTimer::timeout, this, &AutoEncryptionService::sweep);
}

AutoEncryptionService::~AutoEncryptionService() = default;

bool AutoEncryptionService::isIdle() const noexcept {
    return m_pending.isEmpty() && m_filesInProgress.isEmpty();
}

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
    m_configProblem.reset();
}

QCoro::Task<void>
AutoEncryptionService::changeConfig(std::function<bool(AutoEncryptionConfig&)> apply) {
    QCoro::Task<AutoEncryptionConfig> change = runOnWorker<AutoEncryptionConfig>(
        m_pools.records(), [records = m_records, apply](const ProgressReport&) mutable {
            return records.changeConfig(apply);
        });
    const AutoEncryptionConfig stored = co_await std::move(change);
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
    if (!config) {
        printLine("No auto-encryption configuration found in the preferences store");
        co_return;
    }
    printLine("Loading auto-encryption configuration from the preferences store");
    const bool wasRunning = m_isRunning;
    const bool watchedFolderChanged =
        config->folders != m_folders || config->folderKeys != m_folderKeys;
    const bool scanChanged = m_encryptExistingFiles != config->encryptExistingFiles;
    adopt(*config);
    // Watching that goes on under the same configuration is left as it is: a restart walks every
    // tree again and forgets which files were there before.
    const bool unchanged = isWatching() && wasRunning && !watchedFolderChanged && !scanChanged;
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
        printLine("Error loading auto encryption config: " + engine::errorText(error));
        resetPersistedFields();
    }
}

QCoro::Task<void> AutoEncryptionService::saveConfig() {
    // Only the running state is this service's to store; folders, keys and options stay as
    // they are stored, whoever changed them last.
    printLine("Saving auto-encryption config...");
    printLine("Running status: " + boolText(m_isRunning));
    const bool running = m_isRunning;
    try {
        QCoro::Task<void> change = changeConfig([running](AutoEncryptionConfig& config) {
            config.isRunning = running;
            return true;
        });
        co_await std::move(change);
        printLine("Folders saved: " + listText(m_folders));
        printLine("Auto-encryption config saved successfully");
    } catch (const std::exception& error) {
        printLine("Error saving auto encryption config: " + engine::errorText(error));
        throw;
    }
}

bool AutoEncryptionService::watchFolder(const QString& folder) {
    auto watcher = std::make_unique<platform::FolderWatcher>(folder, *m_pools.watcherWalks());
    connect(watcher.get(), &platform::FolderWatcher::ready, this,
            [this](const QSet<platform::FileKey>& present) { m_tracker.addPresent(present); });
    connect(watcher.get(), &platform::FolderWatcher::fileCreated, this,
            &AutoEncryptionService::onFileEvent);
    connect(watcher.get(), &platform::FolderWatcher::fileChanged, this,
            &AutoEncryptionService::onFileChanged);
    connect(watcher.get(), &platform::FolderWatcher::filesFound, this,
            [this](const QList<QPair<QString, platform::FileKey>>& files) {
                // After dropped events this is the whole tree: only the new ones are looked at.
                for (const auto& [path, key] : files) {
                    if (m_tracker.isNew(key)) {
                        onFileEvent(path);
                    }
                }
            });
    connect(watcher.get(), &platform::FolderWatcher::nameNotSupported, this,
            &AutoEncryptionService::onNameNotSupported);
    connect(watcher.get(), &platform::FolderWatcher::folderFailed, this,
            [this](const QString& path, const QString& error) {
                logActivity(QStringLiteral("Error scanning folder %1: %2").arg(path, error));
            });
    connect(watcher.get(), &platform::FolderWatcher::watchError, this, [](const QString& message) {
        printLine("Folder watch error: " + message.toStdString());
    });
    if (!watcher->start()) {
        return false;
    }
    m_watchSubscriptions[folder] = std::move(watcher);
    return true;
}

bool AutoEncryptionService::allWatchersReady() const {
    return std::all_of(m_watchSubscriptions.begin(), m_watchSubscriptions.end(),
                       [](const auto& entry) { return entry.second->isReady(); });
}

QCoro::Task<void> AutoEncryptionService::endWatchingRun() {
    m_watchSubscriptions.clear();
    m_pending.clear();
    m_waitingForWriter.clear();
    m_sweep.stop();
    // The encryptions in hand see this at their next chunk and end with their working files
    // removed and their originals in place; the next run gets a flag of its own.
    m_stopping->store(true);
    while (!m_filesInProgress.isEmpty()) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    }
    m_stopping = std::make_shared<std::atomic<bool>>(false);
    m_tracker.clear();
    m_lock.release();
}

QString AutoEncryptionService::lockFile() const {
    return m_store.fileName() + QStringLiteral(".watching");
}

QCoro::Task<bool> AutoEncryptionService::startWatching() {
    if (m_folders.isEmpty() || m_folderKeys.empty()) {
        co_return false;
    }
    try {
        QCoro::Task<void> end = endWatchingRun();
        co_await std::move(end);
        if (!m_lock.acquire(lockFile())) {
            m_watchesElsewhere = true;
            printLine("Auto encryption is already watching in another process");
            co_return false;
        }
        m_watchesElsewhere = false;
        m_privateFolders = PrivateFolders();
        const QStringList folders = m_folders;
        for (const QString& folder : folders) {
            if (!watchFolder(folder)) {
                printLine("Directory does not exist: " + folder.toStdString());
            }
        }
        if (m_watchSubscriptions.empty()) {
            printLine("None of the watched folders can be watched");
            m_lock.release();
            co_return false;
        }
        // Every folder of every tree is watched, and the files already there are known, before
        // watching counts as started; the walks run on workers meanwhile.
        while (!allWatchersReady()) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        }
        m_isRunning = true;
        QCoro::Task<void> save = saveConfig();
        co_await std::move(save);
        QCoro::Task<void> log = logActivity(
            QStringLiteral("Auto encryption started for %1 folder(s)").arg(folders.size()));
        co_await std::move(log);
        if (m_encryptExistingFiles) {
            QCoro::Task<void> scan = encryptExistingFilesInFolders();
            co_await std::move(scan);
        }
        co_return true;
    } catch (const std::exception& error) {
        printLine("Error starting auto encryption: " + engine::errorText(error));
        co_return false;
    }
}

QCoro::Task<void> AutoEncryptionService::stopWatching() {
    try {
        QCoro::Task<void> end = endWatchingRun();
        co_await std::move(end);
        m_isRunning = false;
        QCoro::Task<void> save = saveConfig();
        co_await std::move(save);
        QCoro::Task<void> log = logActivity(QStringLiteral("Auto encryption stopped"));
        co_await std::move(log);
    } catch (const std::exception& error) {
        printLine("Error stopping auto encryption: " + engine::errorText(error));
        throw;
    }
}

QCoro::Task<void> AutoEncryptionService::addFolder(QString folder, QString key) {
    // Decided on the stored list, not on this copy: a folder another process added meanwhile
    // keeps its key too.
    QCoro::Task<void> change = changeConfig([folder, key](AutoEncryptionConfig& config) {
        if (config.folders.contains(folder)) {
            return false;
        }
        config.folders.push_back(folder);
        std::erase_if(config.folderKeys, [&](const auto& entry) { return entry.first == folder; });
        config.folderKeys.emplace_back(folder, key);
        return true;
    });
    co_await std::move(change);
    if (m_isRunning && m_lock.held() && !m_watchSubscriptions.contains(folder) &&
        watchFolder(folder)) {
        // Which of its files were there before is known before the folder counts as watched.
        while (!allWatchersReady()) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(10));
        }
    }
}

QCoro::Task<void> AutoEncryptionService::removeFolder(QString folder) {
    QCoro::Task<void> change = changeConfig([folder](AutoEncryptionConfig& config) {
        const bool listed = config.folders.removeAll(folder) > 0;
        const auto keys = std::erase_if(config.folderKeys,
                                        [&](const auto& entry) { return entry.first == folder; });
        return listed || keys > 0;
    });
    co_await std::move(change);
    m_watchSubscriptions.erase(folder);
}

QCoro::Task<void> AutoEncryptionService::setDeleteOriginal(bool value) {
    QCoro::Task<void> change = changeConfig([value](AutoEncryptionConfig& config) {
        config.deleteOriginal = value;
        return true;
    });
    co_await std::move(change);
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
    QCoro::Task<void> scan = encryptExistingFilesInFolders();
    co_await std::move(scan);
}

void AutoEncryptionService::onFileEvent(const QString& path) {
    // Also while a file of this name is being encrypted: the name may stand for a new file already
    // (its original deleted and made again), which the sweep takes once the encryption is done.
    if (path.isEmpty() || m_watchSubscriptions.empty()) {
        return;
    }
    m_waitingForWriter.remove(path);
    schedule(path, 0);
}

void AutoEncryptionService::onFileChanged(const QString& path) {
    // Only completes the check that the writer of a new file has finished: a change to any other
    // file does not make it new.
    if (m_filesInProgress.contains(path)) {
        return;
    }
    if (const auto pending = m_pending.constFind(path); pending != m_pending.constEnd()) {
        schedule(path, pending->changes + 1);
    } else if (m_waitingForWriter.remove(path)) {
        schedule(path, 0);
    }
}

void AutoEncryptionService::onNameNotSupported(const QString& path) {
    if (m_unsupportedNames.contains(path)) {
        return;
    }
    m_unsupportedNames.insert(path);
    const QString error = QStringLiteral("File name is not valid UTF-8");
    printLine("Error auto encrypting file " + path.toStdString() + ": " + error.toStdString());
    logActivity(QStringLiteral("Error encrypting file: %1 - %2")
                    .arg(QString::fromStdString(consoleName(path)), error));
    emit encryptionFailed(path, error);
}

qint64 AutoEncryptionService::settleDelayFor(int changes) const {
    return std::min<qint64>(qint64{m_timings.settleDelay.count()} << std::min(changes, 3),
                            m_timings.longestSettleDelay.count());
}

void AutoEncryptionService::schedule(const QString& path, int changes) {
    Pending& pending = m_pending[path];
    pending.due = nowMs() + settleDelayFor(changes);
    pending.snapshot = identityOf(path);
    pending.changes = changes;
    if (!m_sweep.isActive()) {
        m_sweep.start();
    }
}

void AutoEncryptionService::sweep() {
    const qint64 now = nowMs();
    if (!allWatchersReady()) {
        return; // which files were there at start is not known yet
    }
    std::vector<std::tuple<QString, platform::FileKey, engine::FileIdentity>> ready;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        Pending& pending = it.value();
        if (pending.due > now) {
            ++it;
            continue;
        }
        const QString& path = it.key();
        if (m_filesInProgress.contains(path)) {
            pending.due = now + m_timings.settleDelay.count();
            ++it;
            continue;
        }
        const auto status = platform::statusOf(path, false);
        // Gone, a folder, a link, a FIFO, socket or device: nothing to encrypt, nothing to log.
        if (!status || status->kind != platform::EntryKind::File || status->isLink ||
            !m_tracker.isNew(status->key) || isAlreadyEncrypted(path)) {
            it = m_pending.erase(it);
            continue;
        }
        const std::optional<engine::FileIdentity> snapshot = identityOf(path);
        if (!snapshot) {
            it = m_pending.erase(it);
            continue;
        }
        if (snapshot != pending.snapshot) {
            pending.changes += 1;
            pending.snapshot = snapshot;
            pending.due = now + settleDelayFor(pending.changes);
            ++it;
            continue;
        }
        if (m_privateFolders.holds(path)) {
            it = m_pending.erase(it);
            continue;
        }
        // Still open for writing: its writer's close (a change event) brings it back.
        if (platform::isOpenForWriting(path)) {
            m_waitingForWriter.insert(path);
            it = m_pending.erase(it);
            continue;
        }
        m_tracker.markTaken(status->key);
        ready.emplace_back(path, status->key, *snapshot);
        it = m_pending.erase(it);
    }
    for (const auto& [path, key, identity] : ready) {
        // Runs until its first wait; the coroutine keeps itself alive until it ends.
        encryptFile(path, Taken{key, identity, Origin::NewFile});
    }
    if (m_pending.isEmpty()) {
        m_sweep.stop();
    }
}

bool AutoEncryptionService::isAlreadyEncrypted(const QString& path) const {
    return path.endsWith(QStringLiteral(".encrypted"));
}

std::optional<QString> AutoEncryptionService::keyFor(const QString& path) const {
    for (const QString& folder : m_folders) {
        // A folder holds a file only up to a separator: "/data" does not hold "/data2/x".
        const QString prefix =
            folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
        if (!path.startsWith(prefix)) {
            continue;
        }
        for (const auto& [keyFolder, key] : m_folderKeys) {
            if (keyFolder == folder) {
                return key;
            }
        }
        return std::nullopt;
    }
    return std::nullopt;
}

QCoro::Task<void> AutoEncryptionService::encryptFile(QString path, Taken taken) {
    if (!isFile(path) || m_filesInProgress.contains(path)) {
        co_return;
    }
    const QString lower = path.toLower();
    if (lower.endsWith(QStringLiteral(".encrypted"))) {
        printLine("Skipping already encrypted file: " + consoleName(path));
        co_return;
    }
    if (lower.endsWith(QStringLiteral(".encrypting")) ||
        lower.endsWith(QStringLiteral(".decrypting"))) {
        printLine("Skipping file currently being encrypted: " + consoleName(path));
        co_return;
    }
    // The scan of existing files leaves a file alone whose container is there (otherwise every
    // start with originals kept would add another copy); a new file gets a container of its own
    // under the next free name.
    const bool containerExists = isFile(path + QStringLiteral(".encrypted"));
    if (containerExists && taken.origin == Origin::Existing) {
        printLine("Skipping file with existing encrypted version: " + consoleName(path));
        co_return;
    }
    if (AdvancedEncryptionService::isEncryptedFile(path.toStdString())) {
        printLine("Skipping already encrypted file (advanced format): " + consoleName(path));
        co_return;
    }
    const std::optional<QString> key = keyFor(path);
    if (!key) {
        printLine("No encryption key found for folder containing: " + path.toStdString());
        co_return;
    }
    m_filesInProgress.insert(path);

    const bool deleteOriginal = m_deleteOriginal;
    const auto stopping = m_stopping;
    std::string failure;
    bool changedMeanwhile = false;
    bool busy = false;
    try {
        QCoro::Task<EncryptionOutcome> work = runOnWorker<EncryptionOutcome>(
            m_pools.watchedFiles(),
            [path, key = *key, deleteOriginal, stopping, before = taken.identity,
             containerExists](const ProgressReport&) {
                return encryptOnWorker(path, key, deleteOriginal, stopping, before,
                                       containerExists);
            });
        const EncryptionOutcome outcome = co_await std::move(work);
        changedMeanwhile = outcome.changedMeanwhile;
        busy = outcome.busy;
        if (!changedMeanwhile && !busy) {
            if (outcome.originalDeleted) {
                m_tracker.forget(taken.key);
                QCoro::Task<void> log =
                    logActivity(QStringLiteral("Original file deleted: %1")
                                    .arg(QString::fromStdString(consoleName(path))));
                co_await std::move(log);
            }
            if (outcome.containerPath != path + QStringLiteral(".encrypted")) {
                QCoro::Task<void> log = logActivity(
                    QStringLiteral("Encrypted version already exists for %1; encrypted to %2")
                        .arg(QString::fromStdString(consoleName(path)),
                             QString::fromStdString(consoleName(outcome.containerPath))));
                co_await std::move(log);
            }
            QCoro::Task<void> log =
                logActivity(QStringLiteral("File encrypted: %1 (new format)")
                                .arg(QString::fromStdString(consoleName(path))));
            co_await std::move(log);
            printLine("Auto encrypted: " + consoleName(path) + " using AdvancedEncryptionService");
            notifyEncryptedFileCreated(outcome.containerPath);
        }
    } catch (const std::exception& error) {
        failure = engine::errorText(error);
    }
    m_filesInProgress.remove(path);
    if (stopping->load()) {
        co_return;
    }
    if (busy) {
        // Waits for its next change event instead of failing.
        m_tracker.forget(taken.key);
        if (taken.origin == Origin::NewFile) {
            m_waitingForWriter.insert(path);
        }
        co_return;
    }
    if (changedMeanwhile) {
        // Written again while it was encrypted: not a failure, only not finished yet.
        m_tracker.forget(taken.key);
        if (taken.origin == Origin::NewFile) {
            schedule(path, 1);
        }
        co_return;
    }
    if (failure.empty()) {
        co_return;
    }
    // Logged once and left for the rest of this run: its identity stays taken.
    printLine("Error auto encrypting file " + path.toStdString() + ": " + failure);
    emit encryptionFailed(path, QString::fromStdString(failure));
    QCoro::Task<void> log = logActivity(
        QStringLiteral("Error encrypting file: %1 - %2")
            .arg(QString::fromStdString(consoleName(path)), QString::fromStdString(failure)));
    co_await std::move(log);
}

QCoro::Task<void> AutoEncryptionService::encryptExistingFilesInFolders() {
    const auto stopping = m_stopping;
    QCoro::Task<void> begin =
        logActivity(QStringLiteral("Starting to encrypt existing files in watched folders"));
    co_await std::move(begin);
    const QStringList folders = m_folders;
    const PrivateFolders privateFolders;
    for (const QString& folder : folders) {
        if (stopping->load()) {
            break;
        }
        if (!QFileInfo(folder).isDir()) {
            continue;
        }
        struct Listing {
            std::vector<std::pair<QString, platform::FileKey>> files;
            QStringList failures;
        };
        Listing listing;
        try {
            // Links inside the tree are never followed: a link may lead out of the folder the
            // user chose to protect.
            QCoro::Task<Listing> list = runOnWorker<Listing>(
                m_pools.watchedFiles(), [folder, stopping](const ProgressReport&) {
                    Listing found;
                    platform::TreeVisitor visitor;
                    visitor.cancelled = [&] { return stopping->load(); };
                    visitor.entry = [&](const platform::TreeEntry& entry) {
                        if (entry.status.kind == platform::EntryKind::File &&
                            !entry.status.isLink && entry.pathIsExact) {
                            found.files.emplace_back(entry.path, entry.status.key);
                        }
                    };
                    visitor.folderFailed = [&](const QString& path, std::error_code error) {
                        found.failures.push_back(
                            QStringLiteral("Error scanning folder %1: %2")
                                .arg(path, QString::fromStdString(error.message())));
                    };
                    platform::walkTree(folder, platform::LinkPolicy::Never, visitor);
                    return found;
                });
            listing = co_await std::move(list);
        } catch (const std::exception& error) {
            listing.failures.push_back(
                QStringLiteral("Error scanning folder %1: %2")
                    .arg(folder, QString::fromStdString(engine::errorText(error))));
        }
        for (const QString& failure : listing.failures) {
            QCoro::Task<void> log = logActivity(failure);
            co_await std::move(log);
        }
        for (const auto& [file, key] : listing.files) {
            if (stopping->load()) {
                break;
            }
            if (file.endsWith(QStringLiteral(".encrypted")) || m_filesInProgress.contains(file) ||
                privateFolders.holds(file) || m_tracker.wasTaken(key)) {
                continue;
            }
            const std::optional<engine::FileIdentity> identity = identityOf(file);
            if (!identity) {
                continue;
            }
            m_tracker.markTaken(key);
            QCoro::Task<void> encrypt = encryptFile(file, Taken{key, *identity, Origin::Existing});
            co_await std::move(encrypt);
        }
    }
    QCoro::Task<void> end = logActivity(QStringLiteral("Finished encrypting existing files"));
    co_await std::move(end);
}

void AutoEncryptionService::notifyEncryptedFileCreated(const QString& containerPath) {
    printLine("New encrypted file created: " + containerPath.toStdString());
    emit encryptedFileCreated(containerPath);
}

QCoro::Task<void> AutoEncryptionService::logActivity(QString message) {
    m_logQueue.push_back(QStringLiteral("[%1] %2").arg(
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")), message));
    // Under a burst of files one write takes every entry that queued meanwhile, instead of one
    // rewrite of the preferences per entry.
    if (m_logWriting || m_logHeld) {
        co_return;
    }
    QCoro::Task<void> write = writeLog();
    co_await std::move(write);
}

QCoro::Task<void> AutoEncryptionService::writeLog() {
    m_logWriting = true;
    while (!m_logQueue.isEmpty() && !m_logHeld) {
        const QStringList entries = std::exchange(m_logQueue, {});
        try {
            QCoro::Task<void> write = runOnWorker<void>(
                m_pools.records(), [records = m_records, entries](const ProgressReport&) mutable {
                    records.appendLog(entries, logCapacity);
                });
            co_await std::move(write);
        } catch (const std::exception& error) {
            printLine("Error logging activity: " + engine::errorText(error));
        }
    }
    m_logWriting = false;
}

QCoro::Task<QStringList> AutoEncryptionService::getLogs() {
    while (m_logWriting) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }
    try {
        QCoro::Task<QStringList> read = runOnWorker<QStringList>(
            m_pools.records(),
            [records = m_records](const ProgressReport&) { return records.logs(); });
        co_return co_await std::move(read);
    } catch (const std::exception& error) {
        printLine("Error getting logs: " + engine::errorText(error));
        co_return QStringList{};
    }
}

QCoro::Task<QStringList> AutoEncryptionService::listLogs() {
    while (m_logWriting) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }
    QCoro::Task<QStringList> read = runOnWorker<QStringList>(
        m_pools.records(), [records = m_records](const ProgressReport&) { return records.logs(); });
    co_return co_await std::move(read);
}

QCoro::Task<void> AutoEncryptionService::clearLogs() {
    while (m_logWriting) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }
    try {
        QCoro::Task<void> clear = runOnWorker<void>(
            m_pools.records(),
            [records = m_records](const ProgressReport&) mutable { records.clearLogs(); });
        co_await std::move(clear);
    } catch (const std::exception& error) {
        printLine("Error clearing logs: " + engine::errorText(error));
    }
}

QCoro::Task<void> AutoEncryptionService::shutdown() {
    QCoro::Task<void> end = endWatchingRun();
    co_await std::move(end);
    while (m_logWriting) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    }
}

QCoro::Task<void> AutoEncryptionService::forgetAfter(std::function<void()> eraseRecords) {
    // A write already queued on the records worker would land after the erasure.
    m_logHeld = true;
    while (m_logWriting) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }
    try {
        QCoro::Task<void> erase = runOnWorker<void>(
            m_pools.records(), [eraseRecords](const ProgressReport&) { eraseRecords(); });
        co_await std::move(erase);
    } catch (...) {
        m_logHeld = false;
        if (!m_logQueue.isEmpty()) {
            static_cast<void>(writeLog());
        }
        throw;
    }
    m_logQueue.clear();
    m_logHeld = false;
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
    resetPersistedFields();
    m_configProblem.reset();
    printLine("Auto-encryption stopped and its configuration forgotten after the reset");
}

} // namespace selvarin::services
