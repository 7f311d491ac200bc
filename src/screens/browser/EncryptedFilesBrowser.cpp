#include "screens/browser/EncryptedFilesBrowser.h"

#include "screens/browser/DeleteFileDialog.h"
#include "screens/browser/FileViewerDialog.h"
#include "screens/browser/SessionKeysDialog.h"
#include "screens/common/OutcomeReport.h"
#include "screens/common/ScreenText.h"
#include "services/files/ContainerPaths.h"
#include "services/files/ContainerSearch.h"
#include "services/files/DecryptionLockout.h"
#include "services/files/ManuallyEncryptedFiles.h"
#include "services/files/OpenedPlaintextFiles.h"

#include "engine/base/Console.h"
#include "engine/base/EngineError.h"
#include "engine/files/FileLinks.h"
#include "engine/format/AdvancedEncryptionService.h"
#include "platform/DefaultApplication.h"
#include "services/AppServices.h"
#include "services/WorkerCall.h"
#include "services/hidden/HiddenFilesService.h"
#include "ui/Navigator.h"
#include "ui/dialogs/DialogAwaiter.h"
#include "ui/dialogs/PromptContent.h"
#include "ui/dialogs/UserPrompts.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <cerrno>

namespace selvarin::screens {

namespace {

using services::AutoEncryptionService;
using services::HiddenFilesService;
using services::ProgressReport;
using services::runOnWorker;
using Outcome = platform::DefaultApplication::Outcome;

QString outcomeText(const platform::DefaultApplication::Result& result) {
    switch (result.outcome) {
    case Outcome::FileNotFound:
        return QStringLiteral("File not found");
    case Outcome::NoApplication:
        return QStringLiteral("No application found to open this file type");
    case Outcome::PermissionDenied:
        return QStringLiteral("Permission denied");
    case Outcome::Error:
        if (!result.message.isEmpty()) {
            return result.message;
        }
        break;
    case Outcome::Done:
        break;
    }
    return QStringLiteral("Failed to open file");
}

} // namespace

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
    m_keys.insert(path, key);
    emit keysChanged(cachedKeyCount());
}

void EncryptedFilesBrowser::forgetKey(const QString& path) {
    if (m_keys.remove(path) > 0) {
        emit keysChanged(cachedKeyCount());
    }
}

QCoro::Task<void> EncryptedFilesBrowser::loadEncryptedFiles() {
    QThreadPool* const worker = m_services.pools().screenWork();
    HiddenFilesService& hiddenFiles = m_services.hiddenFiles();
    AutoEncryptionService& autoEncryption = m_services.autoEncryption();
    const QPointer<EncryptedFilesBrowser> self(this);
    const int generation = ++m_loadGeneration;
    setLoading(true);
    QString failure;
    try {
        QCoro::Task<services::HiddenFilesMap> readRegistry = hiddenFiles.getHiddenFiles();
        const services::HiddenFilesMap registry = co_await std::move(readRegistry);
        QSet<QString> hidden;
        for (const auto& entry : registry) {
            hidden.insert(entry.second);
        }

        const QStringList made = services::ManuallyEncryptedFiles::paths();
        QCoro::Task<QStringList> keepExisting =
            runOnWorker<QStringList>(worker, [made, hidden](const ProgressReport&) {
                QStringList kept;
                QSet<QString> seen;
                for (const QString& path : made) {
                    if (!seen.contains(path) && !hidden.contains(path) && QFileInfo::exists(path)) {
                        seen.insert(path);
                        kept.append(path);
                    }
                }
                return kept;
            });
        QStringList files = co_await std::move(keepExisting);

        QCoro::Task<void> loadConfig = autoEncryption.loadConfig();
        co_await std::move(loadConfig);
        const QStringList folders = autoEncryption.folders();
        QCoro::Task<QStringList> walkFolders =
            runOnWorker<QStringList>(worker, [files, folders, hidden](const ProgressReport&) {
                QStringList listed = files;
                // A set beside the list: thousands of containers would make list look-ups slow.
                QSet<QString> seen(files.cbegin(), files.cend());
                services::ContainerSearch::Reports reports;
                reports.folderFailed = [](const QString& error) {
                    console(QStringLiteral("Error scanning auto-encryption folders: ") + error);
                };
                for (const QString& folder : folders) {
                    if (!QFileInfo(folder).isDir()) {
                        continue;
                    }
                    for (const QString& path : services::ContainerSearch::find(folder, reports)) {
                        if (!seen.contains(path) && !hidden.contains(path)) {
                            seen.insert(path);
                            listed.append(path);
                        }
                    }
                }
                return listed;
            });
        files = co_await std::move(walkFolders);
        if (self && generation == m_loadGeneration) {
            m_files = files;
            emit filesChanged();
            setLoading(false);
        }
    } catch (const std::exception& error) {
        failure = errorTextOf(error);
    }
    if (failure.isEmpty() || !self || generation != m_loadGeneration) {
        co_return;
    }
    setLoading(false);
    m_prompts.showMessage(QStringLiteral("Error loading encrypted files: ") + failure);
}

QCoro::Task<void> EncryptedFilesBrowser::scanDirectory() {
    QThreadPool* const worker = m_services.pools().screenWork();
    const QPointer<EncryptedFilesBrowser> self(this);
    ui::UserPrompts& prompts = m_prompts;
    QCoro::Task<QString> pick =
        prompts.pickFolder(QStringLiteral("Select directory to scan for encrypted files"));
    const QString folder = co_await std::move(pick);
    if (!self || folder.isEmpty()) {
        co_return;
    }
    prompts.showProgress(QString(), QStringLiteral("Scanning for encrypted files..."), 0.0);
    QString failure;
    QStringList found;
    try {
        QCoro::Task<QStringList> walk =
            runOnWorker<QStringList>(worker, [folder](const ProgressReport&) {
                services::ContainerSearch::Reports reports;
                reports.everyHundred = [](int entries, int containers) {
                    console(QStringLiteral("Scanned %1 files, found %2 encrypted files so far")
                                .arg(entries)
                                .arg(containers));
                };
                reports.folderFailed = [](const QString& error) {
                    console(QStringLiteral("Error during directory scan: ") + error);
                };
                return services::ContainerSearch::find(folder, reports);
            });
        found = co_await std::move(walk);
    } catch (const std::exception& error) {
        failure = errorTextOf(error);
    }
    prompts.closeProgress();
    if (!self) {
        co_return;
    }
    if (!failure.isEmpty()) {
        prompts.showMessage(QStringLiteral("Error scanning directory: ") + failure);
        co_return;
    }
    int added = 0;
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
    if (!m_files.contains(path)) {
        m_files.append(path);
        emit filesChanged();
    }
    QCoro::Task<void> view = viewEncryptedFile(path);
    co_await std::move(view);
}

QCoro::Task<void> EncryptedFilesBrowser::viewEncryptedFile(QString path) {
    QThreadPool* const worker = m_services.pools().screenWork();
    const QPointer<EncryptedFilesBrowser> self(this);
    ui::UserPrompts& prompts = m_prompts;
    // The same block as in the decrypt flow: a key tried here is a key tried on a container.
    services::DecryptionLockout lockout = m_services.decryptionLockout();
    if (const std::optional<qint64> minutes =
            lockout.blockedMinutes(QDateTime::currentMSecsSinceEpoch())) {
        prompts.showToneMessage(services::DecryptionLockout::blockedText(*minutes),
                                ui::MessageTone::error, 5000);
        co_return;
    }
    std::optional<QString> key;
    if (m_keys.contains(path)) {
        key = m_keys.value(path);
    }
    if (!key && m_lastUsedKey) {
        QCoro::Task<bool> ask = prompts.askYesNo(
            QStringLiteral("Use Last Key?"),
            QStringLiteral("Would you like to try the last key you used?"),
            QStringLiteral("Yes, Try Last Key"), QStringLiteral("No, Enter New Key"));
        const bool useLast = co_await std::move(ask);
        if (!self) {
            co_return;
        }
        if (useLast && m_lastUsedKey) {
            key = *m_lastUsedKey;
            cacheKey(path, *key);
        }
    }
    if (!key) {
        QCoro::Task<std::optional<QString>> ask =
            prompts.askRequiredKey(QStringLiteral("Encryption Key"),
                                   QStringLiteral("Enter the encryption key for this file:"),
                                   QStringLiteral("Encryption Key"), QStringLiteral("View"));
        const std::optional<QString> typed = co_await std::move(ask);
        if (!self || !typed) {
            co_return;
        }
        key = *typed;
        cacheKey(path, *key);
    }

    prompts.showProgress(QString(), QStringLiteral("Decrypting file..."), 0.0);
    ViewAttempt attempt;
    QString failure;
    try {
        QCoro::Task<ViewAttempt> decrypt =
            runOnWorker<ViewAttempt>(worker, [path, key = *key](const ProgressReport&) {
                ViewAttempt tried;
                const std::string container = path.toStdString();
                // Only a key the container's tag refuses counts as wrong; a missing or damaged
                // file is no guess at the key.
                tried.wrongKey = engine::AdvancedEncryptionService::isEncryptedFile(container) &&
                                 !engine::AdvancedEncryptionService::validatePassword(
                                     container, key.toStdString());
                if (!tried.wrongKey) {
                    tried.plaintext = PlaintextForViewing::decrypt(path, key);
                    tried.preview = PlaintextPreview::of(tried.plaintext->view());
                }
                return tried;
            });
        attempt = co_await std::move(decrypt);
    } catch (const std::exception& error) {
        failure = errorTextOf(error);
    }
    prompts.closeProgress();
    if (!self) {
        co_return;
    }
    if (attempt.wrongKey) {
        failure = QStringLiteral("Exception: Invalid password");
        int count = 0;
        try {
            count = lockout.recordFailure(QDateTime::currentMSecsSinceEpoch());
        } catch (const std::exception& error) {
            console(QStringLiteral("Error recording failed attempt: ") + errorTextOf(error));
        }
        if (count >= services::DecryptionLockout::maxAttempts) {
            console(QStringLiteral("Error decrypting file: ") + failure);
            forgetKey(path);
            prompts.showToneMessage(
                QStringLiteral("Too many failed attempts. Access blocked for 5 minutes."),
                ui::MessageTone::error, 5000);
            co_return;
        }
    }
    if (!failure.isEmpty()) {
        // The engine's own words may say more than the user is told; they hold no key.
        console(QStringLiteral("Error decrypting file: ") + failure);
        prompts.showMessage(QStringLiteral("Error decrypting file: The key might be incorrect"));
        forgetKey(path);
        co_return;
    }
    // Only a key that opened a file is offered again.
    m_lastUsedKey = *key;
    if (lockout.failedAttempts() > 0) {
        try {
            lockout.reset();
        } catch (const std::exception& error) {
            console(QStringLiteral("Error resetting failed attempts: ") + errorTextOf(error));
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
    try {
        dialog = new FileViewerDialog(name, static_cast<qint64>(plaintext->size()), preview,
                                      m_navigator);
        m_navigator->track(dialog);
        m_viewers.removeAll(nullptr);
        m_viewers.append(dialog);
        connect(dialog, &FileViewerDialog::saveRequested, this, [this, name, plaintext] {
            // Runs on while the viewer stays open; it ends on its own.
            QCoro::Task<void> save = saveDecryptedCopy(name, plaintext);
            Q_UNUSED(save);
        });
    } catch (const std::exception& error) {
        delete dialog;
        m_prompts.showMessage(QStringLiteral("Error displaying file: ") + errorTextOf(error));
        co_return;
    }
    const int result = co_await ui::openAndAwait(dialog);
    if (!self || result != QDialog::Accepted) {
        co_return;
    }
    QCoro::Task<void> open = openWithDefaultApp(name, plaintext);
    co_await std::move(open);
}

QCoro::Task<void> EncryptedFilesBrowser::saveDecryptedCopy(QString name, Plaintext plaintext) {
    QThreadPool* const worker = m_services.pools().screenWork();
    const QPointer<EncryptedFilesBrowser> self(this);
    ui::UserPrompts& prompts = m_prompts;
    QCoro::Task<QString> pick =
        prompts.pickSaveFile(QStringLiteral("Save decrypted file as"), name);
    const QString target = co_await std::move(pick);
    if (!self || target.isEmpty()) {
        co_return;
    }
    QString failure;
    try {
        QCoro::Task<void> write =
            runOnWorker<void>(worker, [target, plaintext](const ProgressReport&) {
                // Written beside the target and renamed over it, so a failure keeps the old file.
                QSaveFile file(target);
                const auto size = static_cast<qint64>(plaintext->size());
                if (!file.open(QIODevice::WriteOnly) ||
                    file.write(reinterpret_cast<const char*>(plaintext->data()), size) != size ||
                    !file.commit()) {
                    throw engine::FileSystemError(file.errorString().toStdString(),
                                                  target.toStdString());
                }
            });
        co_await std::move(write);
    } catch (const std::exception& error) {
        failure = errorTextOf(error);
    }
    if (!self) {
        co_return;
    }
    if (!failure.isEmpty()) {
        prompts.showMessage(QStringLiteral("Error saving file: ") + failure);
        co_return;
    }
    prompts.showMessage(QStringLiteral("File saved successfully"));
}

QCoro::Task<void> EncryptedFilesBrowser::openWithDefaultApp(QString name, Plaintext plaintext) {
    QThreadPool* const worker = m_services.pools().screenWork();
    const QPointer<EncryptedFilesBrowser> self(this);
    ui::UserPrompts& prompts = m_prompts;
    services::OpenedPlaintextFiles& opened = m_openedFiles;
    const std::shared_ptr<platform::DefaultApplication> opener = m_opener;
    const std::chrono::milliseconds lifetime = m_services.timings().openedFileLifetime;
    QString file;
    platform::DefaultApplication::Result result;
    QString failure;
    try {
        QCoro::Task<QString> write =
            runOnWorker<QString>(worker, [name, plaintext](const ProgressReport&) {
                return services::OpenedPlaintextFiles::write(
                    name, reinterpret_cast<const char*>(plaintext->data()),
                    static_cast<qint64>(plaintext->size()));
            });
        file = co_await std::move(write);
        // From here on the file goes at quit at the latest, whatever happens to this screen.
        opened.keep(file);
        QCoro::Task<platform::DefaultApplication::Result> open =
            runOnWorker<platform::DefaultApplication::Result>(
                worker, [opener, file](const ProgressReport&) { return opener->open(file); });
        result = co_await std::move(open);
    } catch (const std::exception& error) {
        failure = errorTextOf(error);
    }
    if (result.outcome == Outcome::Done && failure.isEmpty()) {
        opened.removeLater(file, lifetime);
    } else if (!file.isEmpty()) {
        opened.removeNow(file);
    }
    if (!self) {
        co_return;
    }
    if (!failure.isEmpty()) {
        prompts.showMessage(QStringLiteral("Error opening file: ") + failure);
    } else if (result.outcome == Outcome::Done) {
        prompts.showToneMessage(QStringLiteral("File opened successfully!"),
                                ui::MessageTone::success);
    } else {
        prompts.showToneMessage(outcomeText(result), ui::MessageTone::error);
    }
}

QCoro::Task<void> EncryptedFilesBrowser::deleteEncryptedFile(QString path) {
    const QPointer<EncryptedFilesBrowser> self(this);
    ui::UserPrompts& prompts = m_prompts;
    if (!m_navigator) {
        co_return;
    }
    auto* dialog = new DeleteFileDialog(services::ContainerPaths::fileName(path), m_navigator);
    m_navigator->track(dialog);
    const int answer = co_await ui::openAndAwait(dialog);
    if (!self || answer != QDialog::Accepted) {
        co_return;
    }
    QCoro::Task<Removal> remove = removeContainer(path);
    const Removal removal = co_await std::move(remove);
    if (!self) {
        co_return;
    }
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
    using Kind = ui::DialogBlock::Kind;
    QStringList names;
    for (const QString& path : std::as_const(paths)) {
        names << services::ContainerPaths::fileName(path);
    }
    ui::DialogContent question{
        QStringLiteral("Delete Files?"),
        {{Kind::text, QStringLiteral("Are you sure you want to permanently delete these %1 "
                                     "encrypted files?")
                          .arg(paths.size())},
         {Kind::list, bulletedLines(names), 150},
         {Kind::failure, QStringLiteral("This action cannot be undone.")}},
        QStringLiteral("Delete"),
        QStringLiteral("Cancel")};
    question.objectName = QStringLiteral("deleteFilesDialog");
    QCoro::Task<bool> ask = prompts.askDialog(std::move(question));
    if (!co_await std::move(ask) || !self) {
        co_return;
    }

    QStringList deleted;
    QStringList failed;
    bool anyGone = false;
    for (const QString& path : std::as_const(paths)) {
        QCoro::Task<Removal> remove = removeContainer(path);
        const Removal removal = co_await std::move(remove);
        anyGone = anyGone || removal.deleted;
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
        prompts.showMessage(fileCount(deleted.size()) + QStringLiteral(" deleted successfully"));
        co_return;
    }
    prompts.showMessage(QStringLiteral("Error deleting %1 of ").arg(failed.size()) +
                        fileCount(paths.size()));
    QCoro::Task<bool> show = prompts.askDialog(outcomeReport(
        QStringLiteral("Delete Results"), QStringLiteral("Deleted ") + fileCount(deleted.size()),
        deleted, QStringLiteral("Failed to delete ") + fileCount(failed.size()), failed,
        QStringLiteral("deleteResultsDialog")));
    co_await std::move(show);
}

QCoro::Task<EncryptedFilesBrowser::Removal> EncryptedFilesBrowser::removeContainer(QString path) {
    QThreadPool* const worker = m_services.pools().screenWork();
    HiddenFilesService& hiddenFiles = m_services.hiddenFiles();
    const QPointer<EncryptedFilesBrowser> self(this);
    Removal removal;
    try {
        QCoro::Task<void> remove = runOnWorker<void>(worker, [path](const ProgressReport&) {
            engine::removeNameOrThrow(path.toStdString(), "Cannot delete file");
        });
        co_await std::move(remove);
        removal.deleted = true;
        QCoro::Task<services::HiddenFilesMap> readRegistry = hiddenFiles.getHiddenFiles();
        const services::HiddenFilesMap registry = co_await std::move(readRegistry);
        std::optional<QString> storedPath;
        for (const auto& [stored, original] : registry) {
            if (original == path) {
                storedPath = stored;
            }
        }
        // An entry whose stored file is still there belongs to a hidden file, not to the one
        // just deleted: dropping it would leave that file in storage with no way back.
        if (storedPath) {
            const QString stored = *storedPath;
            QCoro::Task<bool> check = runOnWorker<bool>(
                worker, [stored](const ProgressReport&) { return QFileInfo::exists(stored); });
            if (co_await std::move(check)) {
                storedPath.reset();
            }
        }
        if (storedPath) {
            QCoro::Task<void> forget = hiddenFiles.removeFromHiddenFiles(*storedPath);
            co_await std::move(forget);
        }
    } catch (const std::exception& error) {
        removal.failure = errorTextOf(error);
    }
    if (removal.deleted) {
        // The file is gone even when the registry could not be updated: no row may point at it.
        services::ManuallyEncryptedFiles::remove(path);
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
    auto* dialog = new SessionKeysDialog(cachedKeyCount(), m_navigator);
    m_navigator->track(dialog);
    const int answer = co_await ui::openAndAwait(dialog);
    if (!self || answer != QDialog::Accepted) {
        co_return;
    }
    // Every key goes, the last one that opened a file too.
    closeViewers();
    m_keys.clear();
    m_lastUsedKey.reset();
    emit keysChanged(0);
    m_prompts.showMessage(QStringLiteral("All session keys cleared"));
}

void EncryptedFilesBrowser::closeViewers() {
    for (const QPointer<QDialog>& viewer : std::as_const(m_viewers)) {
        if (viewer) {
            viewer->reject();
        }
    }
    m_viewers.clear();
}

QCoro::Task<QList<EncryptedFilesBrowser::FileStatus>>
EncryptedFilesBrowser::fileStatuses(QStringList paths) {
    QThreadPool* const worker = m_services.pools().screenWork();
    HiddenFilesService& hiddenFiles = m_services.hiddenFiles();
    // A registry that cannot be read hides nothing, as a failed check reads "not hidden".
    QSet<QString> hidden;
    try {
        QCoro::Task<services::HiddenFilesMap> readRegistry = hiddenFiles.getHiddenFiles();
        const services::HiddenFilesMap registry = co_await std::move(readRegistry);
        for (const auto& entry : registry) {
            hidden.insert(entry.second);
        }
    } catch (const std::exception&) {
        hidden.clear();
    }
    QList<bool> gone(paths.size(), false);
    try {
        QCoro::Task<QList<bool>> check =
            runOnWorker<QList<bool>>(worker, [paths](const ProgressReport&) {
                QList<bool> missing;
                missing.reserve(paths.size());
                for (const QString& path : paths) {
                    missing << !QFileInfo::exists(services::ContainerPaths::originalPath(path));
                }
                return missing;
            });
        gone = co_await std::move(check);
    } catch (const std::exception&) {
        gone.fill(false);
    }
    QList<FileStatus> statuses;
    statuses.reserve(paths.size());
    for (qsizetype i = 0; i < paths.size(); ++i) {
        statuses << FileStatus{hidden.contains(paths[i]), gone[i]};
    }
    co_return statuses;
}

} // namespace selvarin::screens
