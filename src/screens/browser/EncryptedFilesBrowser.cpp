/*
 * Drives the encrypted files browser: coroutines that list, scan for, view, delete and clear keys
 * for containers, each awaiting dialogs and worker tasks and reporting its own errors through the
 * prompts. Any await can outlive the browser, so each coroutine holds a QPointer to itself and
 * stops once it turns null, touching members only while it lives. Viewing fills the session key
 * cache; a failed view, a deletion and manageKeys empty it. Loading, scanning, browsing and
 * removal change the file list and announce it with filesChanged.
 */
#include "screens/browser/EncryptedFilesBrowser.h"

#include "screens/browser/DeleteFileDialog.h"
#include "screens/browser/SessionKeysDialog.h"
#include "screens/browser/list/ContainerListing.h"
#include "screens/browser/viewer/FileViewerDialog.h"
#include "screens/browser/viewer/PlaintextHandOff.h"
#include "screens/browser/viewer/ViewingDecryption.h"
#include "screens/common/ScreenText.h"
#include "services/files/ContainerPaths.h"
#include "services/files/DecryptionLockout.h"
#include "services/files/ManuallyEncryptedFiles.h"

#include "platform/DefaultApplication.h"
#include "services/AppServices.h"
#include "services/WorkerCall.h"
#include "services/hidden/HiddenFilesService.h"
#include "ui/Navigator.h"
#include "ui/dialogs/DialogAwaiter.h"
#include "ui/dialogs/PromptContent.h"
#include "ui/dialogs/UserPrompts.h"

#include <QDateTime>
#include <QSet>

namespace selvarin::screens {

using services::ProgressReport;
using services::runOnWorker;

EncryptedFilesBrowser::EncryptedFilesBrowser(services::AppServices& services,
                                             services::OpenedPlaintextFiles& openedFiles,
                                             ui::Navigator* navigator, ui::UserPrompts& prompts,
                                             std::shared_ptr<platform::DefaultApplication> opener,
                                             QObject* parent)
    : QObject(parent)
    , m_services(services)
    , m_openedFiles(openedFiles)
    , m_navigator(navigator)
    , m_prompts(prompts)
    , m_opener(std::move(opener)) {}

EncryptedFilesBrowser::~EncryptedFilesBrowser() = default;

void EncryptedFilesBrowser::setLoading(bool loading) {
    m_loading = loading;
    emit loadingChanged(loading);
}

void EncryptedFilesBrowser::cacheKey(const QString& path, const QString& key) {
    m_keys.keep(path, key);
    // This emits even when the same key is stored again.
    emit keysChanged(cachedKeyCount());
}

void EncryptedFilesBrowser::forgetKey(const QString& path) {
    // keysChanged is emitted only when a key was really removed, so forgetting an unknown path
    // sends nothing.
    if (m_keys.forget(path)) {
        emit keysChanged(cachedKeyCount());
    }
}

QCoro::Task<void> EncryptedFilesBrowser::loadEncryptedFiles() {
    const QPointer<EncryptedFilesBrowser> self(this);
    // Each load takes a new generation, and a load that ends after a newer one started drops both
    // its list and its error; e.g. loads 1 and 2 start and load 1 ends last, so m_files keeps load
    // 2's list.
    const int generation = ++m_loadGeneration;
    setLoading(true);
    QString failure;
    try {
        QCoro::Task<QStringList> listing = containerListing::listed(m_services);
        const QStringList files = co_await std::move(listing);
        if (self && generation == m_loadGeneration) {
            m_files = files;
            emit filesChanged();
            setLoading(false);
        }
    } catch (const std::exception& error) {
        failure = errorTextOf(error);
    }
    // Only the newest live load clears the loading state on failure and reports it.
    if (failure.isEmpty() || !self || generation != m_loadGeneration) {
        co_return;
    }
    setLoading(false);
    m_prompts.showMessage(QStringLiteral("Error loading encrypted files: ") + failure);
}

QCoro::Task<void> EncryptedFilesBrowser::scanDirectory() {
    QThreadPool* const worker = m_services.pools().screenWork();
    const QPointer<EncryptedFilesBrowser> self(this);
    // prompts is a local reference, so the progress dialog can still be closed even if the browser
    // was destroyed during the walk.
    ui::UserPrompts& prompts = m_prompts;
    QCoro::Task<QString> pick =
        prompts.pickFolder(QStringLiteral("Select directory to scan for encrypted files"));
    const QString folder = co_await std::move(pick);
    // An empty folder ends the scan before any progress or message.
    if (!self || folder.isEmpty()) {
        co_return;
    }
    prompts.showProgress(QString(), QStringLiteral("Scanning for encrypted files..."), 0.0);
    QString failure;
    QStringList found;
    try {
        QCoro::Task<QStringList> walk =
            runOnWorker<QStringList>(worker, [folder](const ProgressReport&) {
                return containerListing::foundUnder(folder);
            });
        found = co_await std::move(walk);
    } catch (const std::exception& error) {
        failure = errorTextOf(error);
    }
    // Progress closes before the self check, so a browser destroyed during the scan leaves no
    // progress dialog open.
    prompts.closeProgress();
    if (!self) {
        co_return;
    }
    if (!failure.isEmpty()) {
        prompts.showMessage(QStringLiteral("Error scanning directory: ") + failure);
        co_return;
    }
    int added = 0;
    // The set removes duplicates against the current list and within the results; e.g. list [a]
    // and found [a, b, b] append only b, so added is 1.
    QSet<QString> listed(m_files.cbegin(), m_files.cend());
    for (const QString& path : found) {
        if (!listed.contains(path)) {
            listed.insert(path);
            m_files.append(path);
            added += 1;
        }
    }
    if (added > 0) {
        emit filesChanged();
        prompts.showMessage(QStringLiteral("Found %1 new encrypted files").arg(added));
    } else {
        prompts.showMessage(QStringLiteral("No new encrypted files found"));
    }
}

QCoro::Task<void> EncryptedFilesBrowser::browseForFile() {
    const QPointer<EncryptedFilesBrowser> self(this);
    QCoro::Task<QString> pick = m_prompts.pickFile(QStringLiteral("Select an encrypted file"),
                                                   QStringLiteral("Encrypted files (*.encrypted)"));
    const QString path = co_await std::move(pick);
    if (!self || path.isEmpty()) {
        co_return;
    }
    // A picked file that is already listed is not appended again, but it is still viewed.
    if (!m_files.contains(path)) {
        m_files.append(path);
        emit filesChanged();
    }
    QCoro::Task<void> view = viewEncryptedFile(path);
    co_await std::move(view);
}

QCoro::Task<std::optional<QString>> EncryptedFilesBrowser::keyFor(QString path) {
    const QPointer<EncryptedFilesBrowser> self(this);
    ui::UserPrompts& prompts = m_prompts;
    std::optional<QString> key = m_keys.keyFor(path);
    // The last key is offered only when this path has no cached key; lastUsed is checked again
    // after the await because the cache may have been cleared while the question was open.
    if (!key && m_keys.lastUsed()) {
        QCoro::Task<bool> ask = prompts.askYesNo(
            QStringLiteral("Use Last Key?"),
            QStringLiteral("Would you like to try the last key you used?"),
            QStringLiteral("Yes, Try Last Key"), QStringLiteral("No, Enter New Key"));
        const bool useLast = co_await std::move(ask);
        if (!self) {
            co_return std::nullopt;
        }
        if (useLast && m_keys.lastUsed()) {
            key = *m_keys.lastUsed();
            // The key is cached before it is tried; if it turns out wrong, viewEncryptedFile
            // forgets it.
            cacheKey(path, *key);
        }
    }
    if (!key) {
        QCoro::Task<std::optional<QString>> ask =
            prompts.askRequiredKey(QStringLiteral("Encryption Key"),
                                   QStringLiteral("Enter the encryption key for this file:"),
                                   QStringLiteral("Encryption Key"), QStringLiteral("View"));
        const std::optional<QString> typed = co_await std::move(ask);
        // A cancelled key prompt gives nullopt, and viewEncryptedFile then stops without
        // decrypting.
        if (!self || !typed) {
            co_return std::nullopt;
        }
        key = *typed;
        cacheKey(path, *key);
    }
    co_return key;
}

bool EncryptedFilesBrowser::blockedAfterWrongKey(services::DecryptionLockout& lockout,
                                                 const QString& path) {
    int count = 0;
    try {
        // If recording fails, the error is logged and count stays 0, so that attempt never blocks.
        count = lockout.recordFailure(QDateTime::currentMSecsSinceEpoch());
    } catch (const std::exception& error) {
        logFailure(QStringLiteral("Error recording failed attempt"), error);
    }
    // Below maxAttempts the caller reports the wrong key as an ordinary failure; at maxAttempts
    // the path's key is forgotten and the block message replaces it.
    if (count < services::DecryptionLockout::maxAttempts) {
        return false;
    }
    logFailure(QStringLiteral("Error decrypting file"),
               QStringLiteral("Exception: Invalid password"));
    forgetKey(path);
    m_prompts.showToneMessage(
        QStringLiteral("Too many failed attempts. Access blocked for 5 minutes."),
        ui::MessageTone::error, 5000);
    return true;
}

QCoro::Task<void> EncryptedFilesBrowser::viewEncryptedFile(QString path) {
    QThreadPool* const worker = m_services.pools().screenWork();
    const QPointer<EncryptedFilesBrowser> self(this);
    ui::UserPrompts& prompts = m_prompts;
    // The same block as in the decrypt flow: a key tried here is a key tried on a container.
    services::DecryptionLockout lockout = m_services.decryptionLockout();
    // The lockout is checked before any key is asked for, so while blocked nothing is prompted or
    // decrypted.
    if (const std::optional<qint64> minutes =
            lockout.blockedMinutes(QDateTime::currentMSecsSinceEpoch())) {
        prompts.showToneMessage(services::DecryptionLockout::blockedText(*minutes),
                                ui::MessageTone::error, 5000);
        co_return;
    }
    QCoro::Task<std::optional<QString>> asking = keyFor(path);
    const std::optional<QString> key = co_await std::move(asking);
    if (!self || !key) {
        co_return;
    }

    prompts.showProgress(QString(), QStringLiteral("Decrypting file..."), 0.0);
    ViewingAttempt attempt;
    QString failure;
    try {
        QCoro::Task<ViewingAttempt> decrypt =
            runOnWorker<ViewingAttempt>(worker, [path, key = *key](const ProgressReport&) {
                return ViewingAttempt::decrypt(path, key);
            });
        attempt = co_await std::move(decrypt);
    } catch (const std::exception& error) {
        failure = errorTextOf(error);
    }
    prompts.closeProgress();
    if (!self) {
        co_return;
    }
    // A wrong key is counted against the lockout; unless that blocks, it falls through to the same
    // logged, general error as any other failure.
    if (attempt.wrongKey) {
        failure = QStringLiteral("Exception: Invalid password");
        if (blockedAfterWrongKey(lockout, path)) {
            co_return;
        }
    }
    if (!failure.isEmpty()) {
        // The engine's own words may say more than the user is told; they hold no key.
        logFailure(QStringLiteral("Error decrypting file"), failure);
        prompts.showMessage(QStringLiteral("Error decrypting file: The key might be incorrect"));
        // Any failure forgets this path's key, so the next view asks again instead of retrying a
        // bad key.
        forgetKey(path);
        co_return;
    }
    // Only a successful decryption becomes the last-used key and resets the lockout; the reset is
    // skipped when no attempts are counted.
    m_keys.setLastUsed(*key);
    if (lockout.failedAttempts() > 0) {
        try {
            lockout.reset();
        } catch (const std::exception& error) {
            logFailure(QStringLiteral("Error resetting failed attempts"), error);
        }
    }
    QCoro::Task<void> show = showFileViewer(services::ContainerPaths::plaintextName(path),
                                            attempt.plaintext, std::move(attempt.preview));
    co_await std::move(show);
}

QCoro::Task<void> EncryptedFilesBrowser::showFileViewer(QString name, Plaintext plaintext,
                                                        PlaintextPreview preview) {
    const QPointer<EncryptedFilesBrowser> self(this);
    if (!m_navigator) {
        co_return;
    }
    FileViewerDialog* dialog = nullptr;
    // Any throw while the viewer is built or wired deletes it and reports the error, so no
    // half-made dialog stays open.
    try {
        dialog = new FileViewerDialog(name, static_cast<qint64>(plaintext->size()), preview,
                                      m_navigator);
        m_navigator->track(dialog);
        // Entries for viewers already destroyed are null and are dropped here, so m_viewers does
        // not grow with every view.
        m_viewers.removeAll(nullptr);
        m_viewers.append(dialog);
        // name and plaintext are captured by value, so each save works on this viewer's content.
        connect(dialog, &FileViewerDialog::saveRequested, this, [this, name, plaintext] {
            // Runs on while the viewer stays open; it ends on its own.
            QCoro::Task<void> save =
                saveDecryptedCopy(m_services, m_prompts, QPointer<QObject>(this), name, plaintext);
            Q_UNUSED(save);
        });
    } catch (const std::exception& error) {
        delete dialog;
        m_prompts.showMessage(QStringLiteral("Error displaying file: ") + errorTextOf(error));
        co_return;
    }
    const int result = co_await ui::openAndAwait(dialog);
    // Only an accepted viewer goes on to open the file with the default application; any other
    // result ends here.
    if (!self || result != QDialog::Accepted) {
        co_return;
    }
    QCoro::Task<void> open = openWithDefaultApp(m_services, m_openedFiles, m_opener, m_prompts,
                                                QPointer<QObject>(this), name, plaintext);
    co_await std::move(open);
}

QCoro::Task<void> EncryptedFilesBrowser::deleteEncryptedFile(QString path) {
    const QPointer<EncryptedFilesBrowser> self(this);
    ui::UserPrompts& prompts = m_prompts;
    if (!m_navigator) {
        co_return;
    }
    // The confirmation shows only the file name, not the full path.
    auto* dialog = new DeleteFileDialog(services::ContainerPaths::fileName(path), m_navigator);
    m_navigator->track(dialog);
    const int answer = co_await ui::openAndAwait(dialog);
    if (!self || answer != QDialog::Accepted) {
        co_return;
    }
    QCoro::Task<ContainerRemoval> remove = removeContainer(path);
    const ContainerRemoval removal = co_await std::move(remove);
    if (!self) {
        co_return;
    }
    // filesChanged follows removal.deleted, not success: a file that is gone but whose registry
    // update failed still leaves the list, and its error is still shown.
    if (removal.deleted) {
        emit filesChanged();
    }
    if (!removal.failure.isEmpty()) {
        prompts.showMessage(QStringLiteral("Error deleting file: ") + removal.failure);
        co_return;
    }
    prompts.showMessage(QStringLiteral("File deleted successfully"));
}

QCoro::Task<void> EncryptedFilesBrowser::deleteEncryptedFiles(QStringList paths) {
    // One path goes through the single-file dialog; an empty list ends without any prompt.
    if (paths.size() == 1) {
        QCoro::Task<void> one = deleteEncryptedFile(paths.first());
        co_await std::move(one);
        co_return;
    }
    if (paths.isEmpty()) {
        co_return;
    }
    const QPointer<EncryptedFilesBrowser> self(this);
    ui::UserPrompts& prompts = m_prompts;
    QStringList names;
    for (const QString& path : std::as_const(paths)) {
        names << services::ContainerPaths::fileName(path);
    }
    QCoro::Task<bool> ask = prompts.askDialog(ContainerRemoval::question(names));
    if (!co_await std::move(ask) || !self) {
        co_return;
    }

    QStringList deleted;
    QStringList failed;
    bool anyGone = false;
    for (const QString& path : std::as_const(paths)) {
        QCoro::Task<ContainerRemoval> remove = removeContainer(path);
        const ContainerRemoval removal = co_await std::move(remove);
        // anyGone collects deletions so that one filesChanged is sent after the loop for the whole
        // batch.
        anyGone = anyGone || removal.deleted;
        // A removal with failure text counts as failed even when its file is gone; e.g. three
        // paths with one registry error give 2 deleted and 1 failed.
        if (removal.failure.isEmpty()) {
            deleted << services::ContainerPaths::fileName(path);
        } else {
            console(QStringLiteral("Error deleting file %1: %2").arg(path, removal.failure));
            failed << services::ContainerPaths::fileName(path) + QStringLiteral(": ") +
                          removal.failure;
        }
        if (!self) {
            co_return; // the screen is gone (a logout): no further file goes unseen
        }
    }
    if (anyGone) {
        emit filesChanged();
    }
    if (failed.isEmpty()) {
        prompts.showMessage(plural(deleted.size(), QStringLiteral("file")) +
                            QStringLiteral(" deleted successfully"));
        co_return;
    }
    // e.g. one failure among three paths shows "Error deleting 1 of " followed by plural's text
    // for 3 files, then the report dialog lists both groups.
    prompts.showMessage(QStringLiteral("Error deleting %1 of ").arg(failed.size()) +
                        plural(paths.size(), QStringLiteral("file")));
    QCoro::Task<bool> show = prompts.askDialog(ContainerRemoval::report(deleted, failed));
    co_await std::move(show);
}

QCoro::Task<ContainerRemoval> EncryptedFilesBrowser::removeContainer(QString path) {
    const QPointer<EncryptedFilesBrowser> self(this);
    // Held apart from this browser: the file may go after the browser did.
    services::ManuallyEncryptedFiles& made = m_services.manuallyEncryptedFiles();
    QCoro::Task<ContainerRemoval> remove = ContainerRemoval::remove(m_services, path);
    const ContainerRemoval removal = co_await std::move(remove);
    if (removal.deleted) {
        // The file is gone even when the registry could not be updated: no row may point at it.
        made.remove(path);
        // made.remove runs even if the browser is gone; only the list and the key cache wait on
        // self.
        if (self) {
            m_files.removeAll(path);
            forgetKey(path);
        }
    }
    co_return removal;
}

QCoro::Task<void> EncryptedFilesBrowser::manageKeys() {
    const QPointer<EncryptedFilesBrowser> self(this);
    if (!m_navigator) {
        co_return;
    }
    // The dialog is given the current number of cached keys.
    auto* dialog = new SessionKeysDialog(cachedKeyCount(), m_navigator);
    m_navigator->track(dialog);
    const int answer = co_await ui::openAndAwait(dialog);
    if (!self || answer != QDialog::Accepted) {
        co_return;
    }
    // Every key goes, the last one that opened a file too.
    closeViewers();
    m_keys.clear();
    // keysChanged(0) is sent directly because clear does not go through forgetKey.
    emit keysChanged(0);
    m_prompts.showMessage(QStringLiteral("All session keys cleared"));
}

void EncryptedFilesBrowser::closeViewers() {
    for (const QPointer<QDialog>& viewer : std::as_const(m_viewers)) {
        if (viewer) {
            // reject ends each viewer as not accepted, so its awaiting showFileViewer does not
            // open the file.
            viewer->reject();
        }
    }
    m_viewers.clear();
}

QCoro::Task<QList<EncryptedFilesBrowser::FileStatus>>
EncryptedFilesBrowser::fileStatuses(QStringList paths) {
    // The per-path work is done in containerListing; this only forwards the paths.
    return containerListing::statuses(m_services, std::move(paths));
}

} // namespace selvarin::screens
