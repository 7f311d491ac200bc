#include "services/autoencryption/AutoEncryptionService.h"

#include "services/ConsoleName.h"
#include "services/WorkerPools.h"

#include "engine/base/Console.h"
#include "engine/base/EngineError.h"
#include "platform/FileActivity.h"
#include "platform/FolderWatcher.h"
#include "platform/TreeWalk.h"
#include "records/PreferencesStore.h"

#include <QCoroTimer>
#include <QDateTime>

#include <algorithm>
#include <tuple>

// The watching of the folders and the scheduling of their new files: each waits for its settle
// delay, growing with every change seen meanwhile, and the sweep hands over the ones whose writer
// has finished.
namespace selvarin::services {

namespace {

qint64 nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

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

} // namespace selvarin::services
