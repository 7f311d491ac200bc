/*
 * Watches the configured folders and encrypts files that appear or change in them once they have
 * settled. File events go into a pending map swept by a 100 ms timer. A file whose size and
 * modification time held still and that is not open for writing goes to encryptFile, which
 * encrypts on its own thread pool and retries failures later each time. The stored configuration
 * is changed and read only through the records worker, and the fields here are replaced by what
 * the store returns. Activity messages are queued and written in batches, and a shared stop flag
 * set by shutdown cancels running encryptions and retries.
 */
#include "AutoEncryptionService.h"

#include "AutoEncryptionRecords.h"
#include "ConsoleName.h"
#include "RecordsWorker.h"
#include "WorkerCall.h"

#include "engine/AdvancedEncryptionService.h"
#include "engine/Console.h"
#include "engine/EngineError.h"
#include "platform/FileActivity.h"
#include "platform/FolderWatcher.h"

#include <QCoroTimer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace selvarin::services {

using engine::AdvancedEncryptionService;
using engine::GeneralError;

namespace {

// Upper bound on the retry delay after repeated failures: 60 000 ms.
constexpr qint64 longestRetryDelayMs = 60'000;
// Period of the sweep timer while anything is pending. The settle delay is checked per entry, so
// this only bounds how late a due entry is noticed.
constexpr int sweepIntervalMs = 100;

// Formats a list for the console as "[a, b]"; an empty list gives "[]".
std::string listText(const QStringList& items) {
    return "[" + items.join(QStringLiteral(", ")).toStdString() + "]";
}

std::string boolText(bool value) {
    return value ? "true" : "false";
}

qint64 nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

// Size and modification time, read afresh; size -1 when the path holds no file.
std::pair<qint64, qint64> snapshotOf(const QString& path) {
    // A folder counts as no file, so sweep drops it just as it drops a deleted path.
    const QFileInfo info(path);
    if (!info.exists() || info.isDir()) {
        return {-1, -1};
    }
    return {info.size(), info.lastModified().toMSecsSinceEpoch()};
}

bool isFile(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

// Every file under folder, following links to folders but never around a loop.
void listFiles(const QString& folder, QSet<QString>& visited, QStringList& files) {
    // The canonical path resolves links, so two routes into one folder share one key in visited.
    // It is empty for a folder that no longer exists, which ends the branch.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (canonical.isEmpty() || visited.contains(canonical)) {
        return;
    }
    // Marked before descending, so a link back to an ancestor is found in visited and not followed
    // again.
    visited.insert(canonical);
    // Hidden and system entries are included and sorted by name, so the scan order is stable.
    // Entries that are neither folder nor file are skipped.
    const QFileInfoList entries = QDir(folder).entryInfoList(
        QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (entry.isDir()) {
            listFiles(entry.filePath(), visited, files);
        } else if (entry.isFile()) {
            files.push_back(entry.filePath());
        }
    }
}

// What the worker hands back: the container's path, and whether the original was removed so the
// log can say so.
struct EncryptionOutcome {
    QString containerPath;
    bool originalDeleted = false;
};

} // namespace

// Built on the first call, once, and never destroyed, so it lives until the process exits.
AutoEncryptionService& AutoEncryptionService::instance() {
    static AutoEncryptionService* service = new AutoEncryptionService;
    return *service;
}

AutoEncryptionService::AutoEncryptionService() {
    // The encryption pool gets as many threads as the machine suggests, never fewer than one.
    m_encryptions.setMaxThreadCount(std::max(QThread::idealThreadCount(), 1));
    m_sweep.setInterval(sweepIntervalMs);
    connect(&m_sweep, &QTimer::timeout, this, &AutoEncryptionService::sweep);
}

AutoEncryptionService::~AutoEncryptionService() = default;

// Idle means no file is waiting to settle and none is being encrypted; queued log writes do not
// count.
bool AutoEncryptionService::isIdle() const noexcept {
    return m_pending.isEmpty() && m_filesInProgress.isEmpty();
}

// Clears only the fields mirrored from the stored configuration. m_configProblem is left as it is,
// so callers set or reset it themselves.
void AutoEncryptionService::resetPersistedFields() {
    m_folders.clear();
    m_folderKeys.clear();
    m_isRunning = false;
    m_deleteOriginal = false;
    m_encryptExistingFiles = false;
}

// Replaces every mirrored field with the stored values and clears any earlier load problem, since
// a config was just read.
void AutoEncryptionService::adopt(const AutoEncryptionConfig& config) {
    m_folders = config.folders;
    m_folderKeys = config.folderKeys;
    m_isRunning = config.isRunning;
    m_deleteOriginal = config.deleteOriginal;
    m_encryptExistingFiles = config.encryptExistingFiles;
    m_configProblem.reset();
}

// apply runs on the records worker inside AutoEncryptionRecords::changeConfig, so it must touch
// only the config it is given. Its result is false when it left the config unchanged, as
// addFolder's is for a folder already listed. Whatever the store then holds is adopted here.
QCoro::Task<void>
AutoEncryptionService::changeConfig(std::function<bool(AutoEncryptionConfig&)> apply) {
    QCoro::Task<AutoEncryptionConfig> change =
        runOnWorker<AutoEncryptionConfig>(recordsWorker(), [apply](const ProgressReport&) {
            return AutoEncryptionRecords::changeConfig(apply);
        });
    const AutoEncryptionConfig stored = co_await std::move(change);
    adopt(stored);
}

QCoro::Task<void> AutoEncryptionService::loadConfig(bool resumeWatching) {
    // Three outcomes. A read error clears the fields and records the problem text. No stored
    // config leaves the fields as they were. Otherwise the config is adopted and, when asked,
    // watching resumes.
    std::optional<AutoEncryptionConfig> config;
    try {
        QCoro::Task<std::optional<AutoEncryptionConfig>> open =
            runOnWorker<std::optional<AutoEncryptionConfig>>(
                recordsWorker(),
                [](const ProgressReport&) { return AutoEncryptionRecords::loadConfig(); });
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
    adopt(*config);
    printLine("Loaded auto-encryption config: " + std::to_string(m_folders.size()) +
              " folders, running: " + boolText(m_isRunning));
    printLine("Loaded folders: " + listText(m_folders));
    try {
        // Watching resumes only on request, and only for a config that was running with at least
        // one folder.
        if (resumeWatching && m_isRunning && !m_folders.isEmpty()) {
            QCoro::Task<bool> start = startWatching();
            co_await std::move(start);
            printLine("Auto-encryption watching started for " + std::to_string(m_folders.size()) +
                      " folders");
        }
    } catch (const std::exception& error) {
        // A failure while resuming clears the fields but, unlike a read error, sets no config
        // problem.
        printLine("Error loading auto encryption config: " + engine::errorText(error));
        resetPersistedFields();
    }
}

QCoro::Task<void> AutoEncryptionService::saveConfig() {
    // Only the running state is this service's to store; folders, keys and options stay as
    // they are stored, whoever changed them last.
    printLine("Saving auto-encryption config...");
    printLine("Running status: " + boolText(m_isRunning));
    // Read before the first await, so the value stored is the one at call time even if m_isRunning
    // changes before the worker runs.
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
        // Rethrown after printing, so startWatching and stopWatching see the failure.
        throw;
    }
}

// A watcher is kept only if it started; otherwise it is destroyed on return, taking its
// connections with it. A new watcher for an already watched folder replaces the old one.
bool AutoEncryptionService::watchFolder(const QString& folder) {
    auto watcher = std::make_unique<platform::FolderWatcher>(folder);
    connect(watcher.get(), &platform::FolderWatcher::fileCreated, this,
            &AutoEncryptionService::onFileEvent);
    connect(watcher.get(), &platform::FolderWatcher::fileChanged, this,
            &AutoEncryptionService::onFileChanged);
    connect(watcher.get(), &platform::FolderWatcher::watchError, this, [](const QString& message) {
        printLine("Folder watch error: " + message.toStdString());
    });
    if (!watcher->start()) {
        return false;
    }
    m_watchSubscriptions[folder] = std::move(watcher);
    return true;
}

QCoro::Task<bool> AutoEncryptionService::startWatching() {
    // Without folders or keys there is nothing to watch, and nothing is saved.
    if (m_folders.isEmpty() || m_folderKeys.empty()) {
        co_return false;
    }
    try {
        // Old watchers go first so a restart never watches a folder twice. The stop flag is
        // cleared so encryptions are allowed again after an earlier shutdown.
        m_watchSubscriptions.clear();
        m_stopping->store(false);
        // A copy, since the awaits below may let m_folders change.
        const QStringList folders = m_folders;
        for (const QString& folder : folders) {
            // A folder that is missing, or whose watcher fails, is only printed. The service still
            // counts as running even if no folder could be watched.
            if (!QFileInfo(folder).isDir() || !watchFolder(folder)) {
                printLine("Directory does not exist: " + folder.toStdString());
            }
        }
        m_isRunning = true;
        QCoro::Task<void> save = saveConfig();
        co_await std::move(save);
        QCoro::Task<void> log = logActivity(
            QStringLiteral("Auto encryption started for %1 folder(s)").arg(folders.size()));
        co_await std::move(log);
        // The existing-file scan is awaited here, so startWatching returns only after it has gone
        // through every folder.
        if (m_encryptExistingFiles) {
            QCoro::Task<void> scan = encryptExistingFilesInFolders();
            co_await std::move(scan);
        }
        co_return true;
    } catch (const std::exception& error) {
        // Any failure, including one in saving, ends in false; watchers already made stay in
        // place.
        printLine("Error starting auto encryption: " + engine::errorText(error));
        co_return false;
    }
}

QCoro::Task<void> AutoEncryptionService::stopWatching() {
    try {
        // Watchers go before saving, but m_stopping is not set, so encryptions already running
        // finish and failed ones can still be rescheduled.
        m_watchSubscriptions.clear();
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
        // Any stale key for the folder is dropped first, so a newly listed folder ends up with
        // exactly one key pair.
        std::erase_if(config.folderKeys, [&](const auto& entry) { return entry.first == folder; });
        config.folderKeys.emplace_back(folder, key);
        return true;
    });
    co_await std::move(change);
    // A new folder is watched at once only while running, not already watched, and present on
    // disk. A watcher that fails to start is ignored.
    if (m_isRunning && !m_watchSubscriptions.contains(folder) && QFileInfo(folder).isDir()) {
        watchFolder(folder);
    }
}

QCoro::Task<void> AutoEncryptionService::removeFolder(QString folder) {
    QCoro::Task<void> change = changeConfig([folder](AutoEncryptionConfig& config) {
        // Counts as a change when either the folder or any key for it was removed; its watcher is
        // dropped afterwards either way.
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
    // The log entry is written only after the stored value changed; a failed change throws before
    // it.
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

// Runs the same scan startWatching runs, without starting watchers or changing the running state.
QCoro::Task<void> AutoEncryptionService::encryptExistingFilesManually() {
    QCoro::Task<void> scan = encryptExistingFilesInFolders();
    co_await std::move(scan);
}

void AutoEncryptionService::onFileEvent(const QString& path) {
    if (path.isEmpty()) {
        return;
    }
    // Each creation event starts the failure count at zero.
    schedule(path, settleDelayMs, 0);
}

void AutoEncryptionService::onFileChanged(const QString& path) {
    // A file written again, or one that became readable: look at it once more, after the
    // same settle delay.
    if (!m_filesInProgress.contains(path)) {
        // A file being encrypted is left alone, since encryptFile schedules its retry. Otherwise
        // the failure count already pending for the path is kept, so a change does not reset the
        // backoff.
        schedule(path, settleDelayMs, m_pending.value(path).failures);
    }
}

void AutoEncryptionService::schedule(const QString& path, qint64 delayMs, int failures) {
    // operator[] creates the entry for a new path.
    Pending& pending = m_pending[path];
    const auto [size, modified] = snapshotOf(path);
    // The due time only ever moves later. An entry due at 5000 that is scheduled again at 1000
    // with a delay of 500 stays due at 5000. One rescheduled at 4800 with the same delay becomes
    // due at 5300.
    pending.due = std::max(pending.due, nowMs() + delayMs);
    // The snapshot taken now is the baseline the sweep compares against when the entry falls due.
    pending.size = size;
    pending.modified = modified;
    pending.failures = failures;
    // Starting the timer is enough; sweep stops it again once the map is empty.
    if (!m_sweep.isActive()) {
        m_sweep.start();
    }
}

void AutoEncryptionService::sweep() {
    const qint64 now = nowMs();
    // Paths are collected first and their encryptions started after the loop, so nothing those
    // calls do touches m_pending while it is being iterated.
    std::vector<std::pair<QString, int>> ready;
    for (auto it = m_pending.begin(); it != m_pending.end();) {
        Pending& pending = it.value();
        // Entries not yet due are left for a later tick.
        if (pending.due > now) {
            ++it;
            continue;
        }
        const QString& path = it.key();
        const auto [size, modified] = snapshotOf(path);
        if (size < 0) {
            it = m_pending.erase(it); // gone (or a folder): nothing to do
            continue;
        }
        // A file still growing, or still open for writing, is not finished yet.
        if (size != pending.size || modified != pending.modified ||
            platform::isOpenForWriting(path)) {
            // The new size and time become the baseline, and the entry waits one more settle delay
            // from now.
            pending.size = size;
            pending.modified = modified;
            pending.due = now + settleDelayMs;
            ++it;
            continue;
        }
        // Files named as containers, or already being encrypted, are dropped without encryption.
        if (!isAlreadyEncrypted(path)) {
            ready.emplace_back(path, pending.failures);
        }
        it = m_pending.erase(it);
    }
    for (const auto& [path, failures] : ready) {
        // Runs until its first wait; the coroutine keeps itself alive until it ends.
        encryptFile(path, failures);
    }
    // Stopped when nothing is pending; schedule starts it again.
    if (m_pending.isEmpty()) {
        m_sweep.stop();
    }
}

// This check is case-sensitive; encryptFile repeats it on the lowercased path.
bool AutoEncryptionService::isAlreadyEncrypted(const QString& path) const {
    return path.endsWith(QStringLiteral(".encrypted")) || m_filesInProgress.contains(path);
}

// The first listed folder that holds the path decides. Its key is returned, or nothing if that
// folder has no key pair, even when a later folder also holds the path. A folder ending in a
// separator is used as is; "/data" becomes "/data/".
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

QCoro::Task<void> AutoEncryptionService::encryptFile(QString path, int failures) {
    // Returns at once for a path that is no longer a file or is already in progress, so a second
    // call for the same path does nothing.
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
    // A file whose sibling named "<name>.encrypted" exists counts as done.
    if (isFile(path + QStringLiteral(".encrypted"))) {
        printLine("Skipping file with existing encrypted version: " + consoleName(path));
        co_return;
    }
    // Reads the file's content, catching containers that do not carry the suffix.
    if (AdvancedEncryptionService::isEncryptedFile(path.toStdString())) {
        printLine("Skipping already encrypted file (advanced format): " + consoleName(path));
        co_return;
    }
    const std::optional<QString> key = keyFor(path);
    if (!key) {
        printLine("No encryption key found for folder containing: " + path.toStdString());
        co_return;
    }
    // Marked before the first await, so events and sweeps for this path are ignored until the
    // entry is removed below.
    m_filesInProgress.insert(path);

    // Copied for the worker, so the job reads no member of the service. The stop flag is shared,
    // so a later shutdown still reaches the running job.
    const bool deleteOriginal = m_deleteOriginal;
    const auto stopping = m_stopping;
    std::string failure;
    try {
        QCoro::Task<EncryptionOutcome> work = runOnWorker<EncryptionOutcome>(
            &m_encryptions, [path, key = *key, deleteOriginal, stopping](const ProgressReport&) {
                const std::string file = path.toStdString();
                const auto before = snapshotOf(path);
                // Encrypts with the folder's key and prints once progress reaches 1.0. The last
                // argument is polled by the encryption, which stops once shutdown sets the flag.
                const std::string container = AdvancedEncryptionService::encryptFile(
                    file,
                    [&](double progress) {
                        if (progress == 1.0) {
                            printLine("Auto encryption completed for: " + consoleName(path));
                        }
                    },
                    key.toStdString(), [stopping] { return stopping->load(); });
                // A container of content that changed meanwhile is stale: drop our own fresh
                // container and try again once the writer is done.
                if (snapshotOf(path) != before || platform::isOpenForWriting(path)) {
                    QFile::remove(QString::fromStdString(container));
                    throw GeneralError("File changed while it was being encrypted");
                }
                EncryptionOutcome outcome{QString::fromStdString(container), false};
                if (deleteOriginal) {
                    // If the original cannot be removed the job fails, but the container already
                    // written stays.
                    if (!QFile::remove(path)) {
                        throw engine::FileSystemError("Cannot delete the original", file);
                    }
                    outcome.originalDeleted = true;
                }
                return outcome;
            });
        const EncryptionOutcome outcome = co_await std::move(work);
        // The deletion is logged before the encryption itself. The signal goes out only after both
        // log entries were handed to logActivity.
        if (outcome.originalDeleted) {
            QCoro::Task<void> log =
                logActivity(QStringLiteral("Original file deleted: %1")
                                .arg(QString::fromStdString(consoleName(path))));
            co_await std::move(log);
        }
        QCoro::Task<void> log = logActivity(QStringLiteral("File encrypted: %1 (new format)")
                                                .arg(QString::fromStdString(consoleName(path))));
        co_await std::move(log);
        printLine("Auto encrypted: " + consoleName(path) + " using AdvancedEncryptionService");
        notifyEncryptedFileCreated(outcome.containerPath);
    } catch (const std::exception& error) {
        failure = engine::errorText(error);
    }
    // Cleared on success and on failure alike, before anything else is awaited, so new events for
    // the path are accepted again.
    m_filesInProgress.remove(path);
    // During shutdown, failures are neither logged nor retried.
    if (failure.empty() || m_stopping->load()) {
        co_return;
    }
    printLine("Error auto encrypting file " + path.toStdString() + ": " + failure);
    QCoro::Task<void> log = logActivity(
        QStringLiteral("Error encrypting file: %1 - %2")
            .arg(QString::fromStdString(consoleName(path)), QString::fromStdString(failure)));
    co_await std::move(log);
    // Not dropped for the rest of the run: a file that could not be read yet gets another try,
    // later each time.
    if (isFile(path) && !m_stopping->load()) {
        // The delay doubles with each failure and is capped twice: the shift stops growing after
        // 10 failures, and the result never exceeds 60 000 ms. With failures 0 it is twice the
        // settle delay, with 1 four times, and from 10 on 2048 times, unless the cap is lower.
        const qint64 delay = std::min<qint64>(settleDelayMs * (qint64{2} << std::min(failures, 10)),
                                              longestRetryDelayMs);
        // The next attempt carries one more failure; a creation event before then sets the count
        // back to 0.
        schedule(path, delay, failures + 1);
    }
}

// Folders are scanned one after another, each listed on the encryption pool. Their files are
// encrypted strictly one at a time, since each encryptFile is awaited. A folder that cannot be
// listed is logged and skipped, and the scan goes on.
QCoro::Task<void> AutoEncryptionService::encryptExistingFilesInFolders() {
    QCoro::Task<void> begin =
        logActivity(QStringLiteral("Starting to encrypt existing files in watched folders"));
    co_await std::move(begin);
    // A copy, as the folder list may change while the scan waits.
    const QStringList folders = m_folders;
    for (const QString& folder : folders) {
        if (!QFileInfo(folder).isDir()) {
            continue;
        }
        QStringList files;
        std::string listingError;
        try {
            QCoro::Task<QStringList> list =
                runOnWorker<QStringList>(&m_encryptions, [folder](const ProgressReport&) {
                    QSet<QString> visited;
                    QStringList found;
                    listFiles(folder, visited, found);
                    return found;
                });
            files = co_await std::move(list);
        } catch (const std::exception& error) {
            listingError = engine::errorText(error);
        }
        if (!listingError.empty()) {
            QCoro::Task<void> log =
                logActivity(QStringLiteral("Error scanning folder %1: %2")
                                .arg(folder, QString::fromStdString(listingError)));
            co_await std::move(log);
            continue;
        }
        for (const QString& file : files) {
            // Names already marked as containers or in progress are skipped before encryptFile
            // repeats its fuller checks.
            if (file.endsWith(QStringLiteral(".encrypted")) || m_filesInProgress.contains(file)) {
                continue;
            }
            QCoro::Task<void> encrypt = encryptFile(file, 0);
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

// Each message is stamped with the local time. If a write is already under way, the message only
// joins the queue and the running loop picks it up.
QCoro::Task<void> AutoEncryptionService::logActivity(QString message) {
    m_logQueue.push_back(QStringLiteral("[%1] %2").arg(
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")), message));
    // Under a burst of files one write takes every entry that queued meanwhile, instead of one
    // rewrite of the preferences per entry.
    if (m_logWriting) {
        co_return;
    }
    m_logWriting = true;
    // Loops until the queue stays empty, since messages arriving during an await are not part of
    // the write in flight. A failed write is printed and its entries are dropped. logCapacity is
    // passed to appendLog with every batch.
    while (!m_logQueue.isEmpty()) {
        const QStringList entries = std::exchange(m_logQueue, {});
        try {
            QCoro::Task<void> write =
                runOnWorker<void>(recordsWorker(), [entries](const ProgressReport&) {
                    AutoEncryptionRecords::appendLog(entries, logCapacity);
                });
            co_await std::move(write);
        } catch (const std::exception& error) {
            printLine("Error logging activity: " + engine::errorText(error));
        }
    }
    // Reset only after the loop, so every caller that returned early had its message taken by some
    // batch.
    m_logWriting = false;
}

// Polls every 5 ms until queued writes are done, so the read includes them; a read error yields an
// empty list.
QCoro::Task<QStringList> AutoEncryptionService::getLogs() {
    while (m_logWriting) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }
    try {
        QCoro::Task<QStringList> read = runOnWorker<QStringList>(
            recordsWorker(), [](const ProgressReport&) { return AutoEncryptionRecords::logs(); });
        co_return co_await std::move(read);
    } catch (const std::exception& error) {
        printLine("Error getting logs: " + engine::errorText(error));
        co_return QStringList{};
    }
}

// Same wait and read as getLogs, but a read error propagates to the caller.
QCoro::Task<QStringList> AutoEncryptionService::listLogs() {
    while (m_logWriting) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }
    QCoro::Task<QStringList> read = runOnWorker<QStringList>(
        recordsWorker(), [](const ProgressReport&) { return AutoEncryptionRecords::logs(); });
    co_return co_await std::move(read);
}

// Waits for pending writes first so they do not land after the clear; a failure is only printed.
QCoro::Task<void> AutoEncryptionService::clearLogs() {
    while (m_logWriting) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    }
    try {
        QCoro::Task<void> clear = runOnWorker<void>(
            recordsWorker(), [](const ProgressReport&) { AutoEncryptionRecords::clearLogs(); });
        co_await std::move(clear);
    } catch (const std::exception& error) {
        printLine("Error clearing logs: " + engine::errorText(error));
    }
}

// Watchers and pending entries go first so no new encryption starts, then the stop flag cancels
// running ones. The loop polls every 20 ms until those and any log write have ended. The stored
// configuration and m_isRunning are left untouched.
QCoro::Task<void> AutoEncryptionService::shutdown() {
    m_watchSubscriptions.clear();
    m_pending.clear();
    m_sweep.stop();
    m_stopping->store(true);
    while (!m_filesInProgress.isEmpty() || m_logWriting) {
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    }
}

// Drops watchers, pending entries and every mirrored field, including the config problem. It
// neither sets the stop flag nor waits, so encryptions already running still finish.
void AutoEncryptionService::forgetState() {
    m_watchSubscriptions.clear();
    m_pending.clear();
    m_sweep.stop();
    resetPersistedFields();
    m_configProblem.reset();
    printLine("Auto-encryption stopped and its configuration forgotten after the reset");
}

} // namespace selvarin::services
