/*
 * Encrypts files for the auto-encryption service on the watched-files worker pool. encryptFile
 * filters a path through prepareEncryption, marks it in progress, runs encryptWatchedFile off the
 * UI thread, reports success through reportEncrypted and hands busy, rewritten or failed outcomes
 * to afterUnfinished. encryptExistingFilesInFolders lists each watched folder on the worker and
 * feeds its files one at a time into encryptFile as Origin::Existing, until the stopping flag is
 * set. m_filesInProgress and the tracker's taken keys keep a file from being encrypted twice at
 * once or twice in one run.
 */
#include "services/autoencryption/AutoEncryptionService.h"

#include "services/ConsoleName.h"
#include "services/WorkerCall.h"
#include "services/WorkerPools.h"

#include "engine/base/Console.h"
#include "engine/base/EngineError.h"
#include "engine/format/AdvancedEncryptionService.h"

#include <QFileInfo>

// The encryption of the files that watching takes: one new file once its writer has finished,
// or the files already in the watched folders.
namespace selvarin::services {

using engine::AdvancedEncryptionService;

// The first folder in m_folders that holds the path decides. If it has no key the answer is
// nullopt, even when a later folder also holds the path: with folders "/a" and "/a/b", "/a/b/f"
// gets the key of "/a".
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

std::optional<WatchedFile> AutoEncryptionService::prepareEncryption(const QString& path,
                                                                    const Taken& taken) const {
    // These two cases are skipped without a console line.
    if (!isFile(path) || m_filesInProgress.contains(path)) {
        return std::nullopt;
    }
    // The suffix checks ignore case, so "report.ENCRYPTED" is skipped as well.
    const QString lower = path.toLower();
    if (lower.endsWith(QStringLiteral(".encrypted"))) {
        printLine("Skipping already encrypted file: " + consoleName(path));
        return std::nullopt;
    }
    if (lower.endsWith(QStringLiteral(".encrypting")) ||
        lower.endsWith(QStringLiteral(".decrypting"))) {
        printLine("Skipping file currently being encrypted: " + consoleName(path));
        return std::nullopt;
    }
    // The scan of existing files leaves a file alone whose container is there (otherwise every
    // start with originals kept would add another copy); a new file gets a container of its own
    // under the next free name.
    const bool containerExists = isFile(path + QStringLiteral(".encrypted"));
    if (containerExists && taken.origin == Origin::Existing) {
        printLine("Skipping file with existing encrypted version: " + consoleName(path));
        return std::nullopt;
    }
    // Runs only after the name checks, so it sees only files whose names lack those suffixes.
    if (AdvancedEncryptionService::isEncryptedFile(path.toStdString())) {
        printLine("Skipping already encrypted file (advanced format): " + consoleName(path));
        return std::nullopt;
    }
    const std::optional<QString> key = keyFor(path);
    if (!key) {
        printLine("No encryption key found for folder containing: " + path.toStdString());
        return std::nullopt;
    }
    // The stopping flag travels with the work, so the worker sees a stop requested after this
    // point; containerExists tells it a container already occupies the default name.
    return WatchedFile{path, *key, m_deleteOriginal, m_stopping, taken.identity, containerExists};
}

QCoro::Task<void> AutoEncryptionService::encryptFile(QString path, Taken taken) {
    const std::optional<WatchedFile> prepared = prepareEncryption(path, taken);
    if (!prepared) {
        co_return;
    }
    // Inserted before the first co_await, so a second call for the same path arriving while this
    // one is suspended is refused by prepareEncryption.
    m_filesInProgress.insert(path);
    // Keeps the flag taken at prepare time: forgetState replaces m_stopping with a fresh flag, but
    // this copy still shows the stop.
    const auto stopping = prepared->stopping;
    WatchedFileOutcome outcome;
    std::string failure;
    try {
        QCoro::Task<WatchedFileOutcome> work = runOnWorker<WatchedFileOutcome>(
            m_pools.watchedFiles(),
            [watched = *prepared](const ProgressReport&) { return encryptWatchedFile(watched); });
        outcome = co_await std::move(work);
        // Busy or rewritten files are not reported; an exception from the work or from the report
        // ends up in failure.
        if (!outcome.changedMeanwhile && !outcome.busy) {
            QCoro::Task<void> report = reportEncrypted(path, taken, outcome);
            co_await std::move(report);
        }
    } catch (const std::exception& error) {
        failure = engine::errorText(error);
    }
    // Reached after success and after any caught std::exception, so such a failure never leaves
    // the path marked in progress.
    m_filesInProgress.remove(path);
    // After a stop or reset the outcome is dropped: no retry, no wait and no failure log.
    if (stopping->load()) {
        co_return;
    }
    QCoro::Task<void> after = afterUnfinished(path, taken, outcome, failure);
    co_await std::move(after);
}

QCoro::Task<void> AutoEncryptionService::reportEncrypted(QString path, Taken taken,
                                                         WatchedFileOutcome outcome) {
    if (outcome.originalDeleted) {
        // The original is gone, so its key stops counting as taken.
        m_tracker.forget(taken.key);
        QCoro::Task<void> log = logActivity(QStringLiteral("Original file deleted: %1")
                                                .arg(QString::fromStdString(consoleName(path))));
        co_await std::move(log);
    }
    // A different container path means the default name was already in use and the work picked
    // another name.
    if (outcome.containerPath != path + QStringLiteral(".encrypted")) {
        QCoro::Task<void> log =
            logActivity(QStringLiteral("Encrypted version already exists for %1; encrypted to %2")
                            .arg(QString::fromStdString(consoleName(path)),
                                 QString::fromStdString(consoleName(outcome.containerPath))));
        co_await std::move(log);
    }
    QCoro::Task<void> log = logActivity(QStringLiteral("File encrypted: %1 (new format)")
                                            .arg(QString::fromStdString(consoleName(path))));
    co_await std::move(log);
    printLine("Auto encrypted: " + consoleName(path) + " using AdvancedEncryptionService");
    // Emitted only after the log lines have been written.
    notifyEncryptedFileCreated(outcome.containerPath);
}

QCoro::Task<void> AutoEncryptionService::afterUnfinished(QString path, Taken taken,
                                                         WatchedFileOutcome outcome,
                                                         std::string failure) {
    // A busy file's key is released; only a new file waits for its writer, while an existing one
    // waits for the next scan.
    if (outcome.busy) {
        // Waits for its next change event instead of failing.
        m_tracker.forget(taken.key);
        if (taken.origin == Origin::NewFile) {
            m_waitingForWriter.insert(path);
        }
        co_return;
    }
    if (outcome.changedMeanwhile) {
        // Written again while it was encrypted: not a failure, only not finished yet.
        m_tracker.forget(taken.key);
        // A new file is queued again; an existing file is left for a later scan.
        if (taken.origin == Origin::NewFile) {
            schedule(path, 1);
        }
        co_return;
    }
    // Neither flag and no failure text means the encryption was already reported.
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
    // A copy of the flag taken at the start, so a reset during the scan still ends this loop after
    // m_stopping is replaced.
    const auto stopping = m_stopping;
    QCoro::Task<void> begin =
        logActivity(QStringLiteral("Starting to encrypt existing files in watched folders"));
    co_await std::move(begin);
    // Iterates a copy, so folders added or removed across the awaits below do not disturb the
    // loop.
    const QStringList folders = m_folders;
    // Built once for the whole scan and passed to every folder's pass.
    const PrivateFolders privateFolders;
    for (const QString& folder : folders) {
        if (stopping->load()) {
            break;
        }
        if (!QFileInfo(folder).isDir()) {
            continue;
        }
        ExistingFiles listing;
        try {
            QCoro::Task<ExistingFiles> list = runOnWorker<ExistingFiles>(
                m_pools.watchedFiles(), [folder, stopping](const ProgressReport&) {
                    return listExistingFiles(folder, stopping);
                });
            listing = co_await std::move(list);
        } catch (const std::exception& error) {
            listing.failures.push_back(
                QStringLiteral("Error scanning folder %1: %2")
                    .arg(folder, QString::fromStdString(engine::errorText(error))));
        }
        QCoro::Task<void> encrypt =
            encryptExistingFiles(std::move(listing), stopping, privateFolders);
        co_await std::move(encrypt);
    }
    QCoro::Task<void> end = logActivity(QStringLiteral("Finished encrypting existing files"));
    co_await std::move(end);
}

QCoro::Task<void>
AutoEncryptionService::encryptExistingFiles(ExistingFiles listing,
                                            std::shared_ptr<std::atomic<bool>> stopping,
                                            const PrivateFolders& privateFolders) {
    // Listing problems are logged before any file of that folder is encrypted.
    for (const QString& failure : listing.failures) {
        QCoro::Task<void> log = logActivity(failure);
        co_await std::move(log);
    }
    for (const auto& [file, key] : listing.files) {
        if (stopping->load()) {
            break;
        }
        // A file that is a container, in progress, inside a private folder or already taken this
        // run is passed over.
        if (file.endsWith(QStringLiteral(".encrypted")) || m_filesInProgress.contains(file) ||
            privateFolders.holds(file) || m_tracker.wasTaken(key)) {
            continue;
        }
        const std::optional<engine::FileIdentity> identity = identityOf(file);
        // A file whose identity cannot be read is skipped without being marked taken, so a later
        // scan tries it again.
        if (!identity) {
            continue;
        }
        // Marked before the encryption, so the key stays taken whatever the outcome; only a busy,
        // rewritten or deleted-original file releases it.
        m_tracker.markTaken(key);
        QCoro::Task<void> encrypt = encryptFile(file, Taken{key, *identity, Origin::Existing});
        // Awaited one at a time, so at most one existing file per scan is on the worker.
        co_await std::move(encrypt);
    }
}

void AutoEncryptionService::notifyEncryptedFileCreated(const QString& containerPath) {
    printLine("New encrypted file created: " + containerPath.toStdString());
    emit encryptedFileCreated(containerPath);
}

} // namespace selvarin::services
