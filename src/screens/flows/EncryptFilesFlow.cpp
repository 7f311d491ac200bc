/*
 * Runs the encryption flow. run asks for the warning and for a key typed twice, then encryptPicked
 * drives the steps in turn and checks after each await that the screen still exists. encryptAll
 * runs a parallel batch and then retries the failed files one at a time. recordOutcomes fills
 * m_encrypted, m_failed and m_containers; the outcome dialog, deletion, hiding and registration
 * all read these. registerContainers runs on every path that gets past the confirmation, so
 * containers already written are listed even if the screen closes midway.
 */
#include "screens/flows/EncryptFilesFlow.h"

#include "screens/common/ScreenText.h"
#include "screens/common/StopWhenGone.h"
#include "services/files/EncryptionSelection.h"
#include "services/files/ManuallyEncryptedFiles.h"
#include "services/logs/ActivityLog.h"

#include "engine/base/Console.h"
#include "engine/base/EngineError.h"
#include "engine/files/FileIdentity.h"
#include "engine/format/AdvancedEncryptionService.h"
#include "services/AppServices.h"
#include "services/WorkerCall.h"
#include "services/hidden/HiddenFilesService.h"
#include "ui/dialogs/UserPrompts.h"

#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace selvarin::screens {

using services::IsolateEncryptionService;
using services::ProgressReport;
using services::runOnWorker;
using ui::DialogBlock;
using ui::DialogContent;
using Kind = ui::DialogBlock::Kind;

namespace {

// The format and mode labels written to the activity log with each encrypted file by
// recordSuccess.
const QString encryptedFormat = QStringLiteral("New Format (Binary)");
const QString encryptedMode = QStringLiteral("GCM/CTR");

// A new key must be typed twice alike; its length and characters are the user's business.
QString checkNewKey(const QString& key, const QString& confirmation) {
    // An empty return accepts the key; any other text is the reason it was refused.
    if (key.isEmpty() || key != confirmation) {
        return QStringLiteral("Keys do not match or are empty");
    }
    return {};
}

// The picker may give entries without a path; the same file picked twice is encrypted once, as
// two jobs on one file would share its working file.
QStringList usablePaths(const QStringList& picked) {
    QStringList paths;
    for (const QString& path : picked) {
        // Keeps the first occurrence in pick order, so {a, "", a, b} becomes {a, b}; contains
        // makes this quadratic in the number of picks.
        if (!path.isEmpty() && !paths.contains(path)) {
            paths << path;
        }
    }
    return paths;
}

// missing is the default and means the original was already gone; offerDeletion neither counts it
// nor reports it as a failure.
struct Deletion {
    enum class Result { deleted, missing, failed };
    Result result = Result::missing;
    QString error;
};

// Deletes an original only while its container is still there (without it the data would be
// nowhere) and while it still is the file that was encrypted (a newer one would be lost).
Deletion deleteOriginal(const QString& original, const QString& container,
                        const engine::FileIdentity& encrypted) {
    const std::string path = original.toStdString();
    try {
        // A path that no longer resolves to a file counts as missing, because there is nothing
        // left to delete.
        const std::optional<engine::FileIdentity> now = engine::FileIdentity::ofPath(path);
        if (!now) {
            return {Deletion::Result::missing, {}};
        }
        // The container is checked again right before deleting, since it could have been removed
        // or replaced after it was written.
        if (!engine::AdvancedEncryptionService::isEncryptedFile(container.toStdString())) {
            return {Deletion::Result::failed,
                    errorTextOf(engine::FileSystemError(
                        "The encrypted copy is missing; the original was kept", path))};
        }
        // removeIfUnchanged compares the file on disk with the identity recorded when it was
        // encrypted, and deletes it only if they match.
        if (!engine::removeIfUnchanged(path, encrypted)) {
            return {Deletion::Result::failed,
                    errorTextOf(engine::FileSystemError(
                        "The file changed after it was encrypted; it was kept", path))};
        }
    } catch (const std::exception& error) {
        // Any exception becomes a failed result carrying its text, so one bad file does not stop
        // the loop over the rest in offerDeletion's worker.
        return {Deletion::Result::failed, errorTextOf(error)};
    }
    return {Deletion::Result::deleted, {}};
}

} // namespace

EncryptFilesFlow::EncryptFilesFlow(services::AppServices& services,
                                   services::ActivityLog& activityLog, ui::UserPrompts& prompts,
                                   QObject* screen, std::function<void()> refreshEncryptedFiles)
    : m_services(services)
    , m_activityLog(activityLog)
    , m_prompts(prompts)
    , m_screen(screen)
    , m_refreshEncryptedFiles(std::move(refreshEncryptedFiles)) {}

QCoro::Task<void> EncryptFilesFlow::run() {
    // The warning must be accepted before a key is asked for; Cancel or a closed screen ends the
    // flow with nothing done.
    DialogContent warning{
        QStringLiteral("Encryption Warning"),
        {{Kind::headline, QStringLiteral("Important: If you forget your encryption key, your "
                                         "data CANNOT be recovered.")},
         {Kind::text, QStringLiteral("Please make sure to store your encryption "
                                     "key in a safe place.")}},
        QStringLiteral("I Understand"),
        QStringLiteral("Cancel")};
    QCoro::Task<bool> warned = m_prompts.askDialog(std::move(warning));
    // Every await can outlive the screen, so alive() is checked before each further prompt.
    if (!co_await std::move(warned) || !alive()) {
        co_return;
    }
    QCoro::Task<std::optional<QString>> asking = m_prompts.askNewKey(
        QStringLiteral("Encryption Key"), QStringLiteral("Enter encryption key"),
        QStringLiteral("Confirm encryption key"), &checkNewKey);
    const std::optional<QString> key = co_await std::move(asking);
    if (!key || !alive()) {
        co_return;
    }

    // failure stays a null QString unless encryptPicked throws, which is what the isNull check
    // below tells apart.
    QString failure;
    try {
        QCoro::Task<void> steps = encryptPicked(*key);
        co_await std::move(steps);
    } catch (const std::exception& error) {
        failure = errorTextOf(error);
    }
    if (failure.isNull()) {
        co_return;
    }
    // The progress object is dropped here because an exception out of encryptAll skips its own
    // reset at the end.
    m_progress.reset();
    console(QStringLiteral("Error encrypting files: ") + failure);
    if (alive()) {
        m_prompts.showMessage(QStringLiteral("Error encrypting files: ") + failure);
    }
}

QCoro::Task<void> EncryptFilesFlow::encryptPicked(QString key) {
    QCoro::Task<bool> choosing = chooseFiles();
    if (!co_await std::move(choosing)) {
        co_return;
    }
    QCoro::Task<bool> confirming = confirmEncryption();
    if (!co_await std::move(confirming) || !alive()) {
        co_return;
    }

    QCoro::Task<void> encrypting = encryptAll(key);
    co_await std::move(encrypting);
    // Each early exit from here on still registers the containers that were written; only the
    // questions are skipped.
    if (!alive()) {
        // Nobody is left to answer the questions; what was written is still listed.
        registerContainers();
        co_return;
    }
    QCoro::Task<void> reporting = reportOutcome();
    co_await std::move(reporting);
    if (!alive()) {
        registerContainers();
        co_return;
    }

    // Deletion and hiding are offered only when at least one container was made;
    // registerContainers runs after either way.
    if (!m_containers.empty()) {
        QCoro::Task<void> deleting = offerDeletion();
        co_await std::move(deleting);
        if (!alive()) {
            registerContainers();
            co_return;
        }
        QCoro::Task<void> hiding = offerHiding();
        co_await std::move(hiding);
    }
    registerContainers();
}

QCoro::Task<bool> EncryptFilesFlow::chooseFiles() {
    QCoro::Task<QStringList> picking =
        m_prompts.pickFiles(QStringLiteral("Select files to encrypt"), QString());
    const QStringList picked = co_await std::move(picking);
    // An empty pick means the user cancelled, so no message is shown.
    if (picked.isEmpty() || !alive()) {
        co_return false;
    }
    const QStringList paths = usablePaths(picked);
    if (paths.isEmpty()) {
        m_prompts.showMessage(QStringLiteral("No valid files selected"));
        co_return false;
    }

    // The paths are captured by value and classified on the screen-work pool, so the worker holds
    // no reference into the flow.
    std::function<services::EncryptionSelection(const ProgressReport&)> sort =
        [paths](const ProgressReport&) { return services::EncryptionSelection::classify(paths); };
    QCoro::Task<services::EncryptionSelection> sorting = runOnWorker<services::EncryptionSelection>(
        m_services.pools().screenWork(), std::move(sort));
    const services::EncryptionSelection selection = co_await std::move(sorting);
    if (!alive()) {
        co_return false;
    }
    QCoro::Task<bool> reporting = reportSelection(selection.warnings, selection.skipReport());
    // reportSelection returns false only when the screen has gone; its dialogs have no cancel
    // choice.
    if (!co_await std::move(reporting)) {
        co_return false;
    }
    if (selection.toEncrypt.isEmpty()) {
        m_prompts.showMessage(QStringLiteral("No files available for encryption"));
        co_return false;
    }

    // m_names is filled parallel to m_files, so index i names the same file in both, and later
    // steps rely on that.
    m_files = selection.toEncrypt;
    for (const QString& path : m_files) {
        m_names << displayName(path);
    }
    co_return true;
}

QCoro::Task<bool> EncryptFilesFlow::reportSelection(QString warnings, QString skipReport) {
    if (!warnings.isEmpty()) {
        // The dialog's answer is ignored because there is only a Continue button; only whether the
        // screen survived matters.
        QCoro::Task<bool> shown = m_prompts.askDialog({QStringLiteral("File System Warnings"),
                                                       {{Kind::smallScrolling, warnings}},
                                                       QStringLiteral("Continue"),
                                                       {}});
        co_await std::move(shown);
        if (!alive()) {
            co_return false;
        }
    }
    if (!skipReport.isEmpty()) {
        QCoro::Task<bool> shown = m_prompts.askDialog(
            {QStringLiteral("Files Skipped"), {{Kind::scrolling, skipReport}}, "Continue", {}});
        co_await std::move(shown);
        if (!alive()) {
            co_return false;
        }
    }
    co_return true;
}

QCoro::Task<bool> EncryptFilesFlow::confirmEncryption() {
    QCoro::Task<bool> confirming = m_prompts.askDialog(
        {QStringLiteral("Confirm Encryption"),
         {{Kind::text, QStringLiteral("Are you sure you want to create encrypted copies of %1?")
                           .arg(plural(m_files.size(), QStringLiteral("file")))},
          {Kind::list, bulleted(m_names), 150},
          {Kind::safeNotice, QStringLiteral("The original files are kept unless you choose to "
                                            "delete them after encryption.")}},
         QStringLiteral("Confirm"),
         QStringLiteral("Cancel")});
    // Returns the user's answer; the caller checks alive() itself.
    co_return co_await std::move(confirming);
}

QCoro::Task<void> EncryptFilesFlow::reportOutcome() {
    std::vector<DialogBlock> outcome;
    if (!m_encrypted.isEmpty()) {
        outcome.push_back({Kind::success,
                           QStringLiteral("Successfully encrypted (%1):").arg(m_encrypted.size())});
        outcome.push_back({Kind::list, bulleted(m_encrypted, QStringLiteral("✓")), 100});
    }
    if (!m_failed.isEmpty()) {
        outcome.push_back(
            {Kind::failure, QStringLiteral("Failed to encrypt (%1):").arg(m_failed.size())});
        outcome.push_back({Kind::list, bulleted(m_failed, QStringLiteral("✗")), 100});
    }
    QCoro::Task<bool> reported = m_prompts.askDialog(
        {QStringLiteral("Encryption Complete"), outcome, QStringLiteral("Continue"), {}});
    co_await std::move(reported);
}

QCoro::Task<void> EncryptFilesFlow::encryptAll(QString key) {
    m_progress.emplace(m_services.runningFileBatches(), m_prompts, m_screen.data(),
                       QStringLiteral("Encrypting Files"), m_names, secondsPerFile);
    // Callbacks capture this raw pointer; it stays valid because m_progress is reset only after
    // the batch and all retries have finished.
    FileBatchProgress* progress = &*m_progress;
    const auto stop = progress->cancellation();
    // Each call reads the progress object's cancellation flag, so a cancel takes effect in the
    // batch and in every retry.
    const IsolateEncryptionService::CancellationQuery cancelled = [stop] { return stop->load(); };
    // More than four files get three parallel jobs, otherwise two: five files give 3 and four
    // files give 2.
    const int jobs = m_files.size() > 4 ? 3 : 2;

    IsolateEncryptionService::BatchCallbacks callbacks;
    callbacks.onFileDone = [progress](int done, int total) { progress->fileDone(done, total); };
    // Every file gets Refuse, so a container already at the target path is not overwritten; the
    // vector has one entry per file in m_files.
    QCoro::Task<std::vector<services::FileOutcome>> batch = m_services.fileJobs().processFiles(
        m_files, jobs, services::JobKind::Encrypt, key, cancelled, std::move(callbacks),
        std::vector<engine::ExistingOutput>(static_cast<std::size_t>(m_files.size()),
                                            engine::ExistingOutput::Refuse));
    const std::vector<services::FileOutcome> outcomes = co_await std::move(batch);

    // Finished files are kept as they are; only the files that failed get a second chance, one
    // at a time (a file that failed beside others may succeed alone).
    std::vector<int> failed;
    // made and failures are indexed like outcomes and m_files; a null entry in failures marks
    // index i as a success whose container is in made.
    std::vector<services::FileJobResult> made(outcomes.size());
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        if (outcomes[i].success) {
            made[i] = {outcomes[i].outputPath, outcomes[i].input};
        } else {
            if (failed.empty()) {
                // Only the first batch error goes to the console here; each file that still fails
                // is logged again in retryOneByOne.
                console(QStringLiteral("Error in parallel encryption: ") + outcomes[i].error);
            }
            failed.push_back(static_cast<int>(i));
        }
    }
    std::vector<QString> failures(outcomes.size());
    QCoro::Task<void> retrying = retryOneByOne(key, cancelled, failed, outcomes, made, failures);
    co_await std::move(retrying);
    recordOutcomes(made, failures);
    m_progress.reset();
}

QCoro::Task<void> EncryptFilesFlow::retryOneByOne(
    QString key, IsolateEncryptionService::CancellationQuery cancelled, std::vector<int> failed,
    const std::vector<services::FileOutcome>& outcomes, std::vector<services::FileJobResult>& made,
    std::vector<QString>& failures) {
    FileBatchProgress* progress = &*m_progress;
    for (const int i : failed) {
        QString failure;
        // Once the user has cancelled, the remaining failed files keep their batch error and are
        // not retried.
        if (cancelled()) {
            failure = outcomes[static_cast<std::size_t>(i)].error;
        } else {
            // Progress is pointed at this file so that its fractions move the right row.
            progress->startFile(i);
            try {
                // A container that appeared since the files were sorted is refused, not
                // replaced.
                QCoro::Task<services::FileJobResult> one =
                    m_services.fileJobs().encryptFileInIsolate(
                        m_files[i], key, cancelled,
                        [progress, i](double fraction) { progress->fileFraction(i, fraction); },
                        engine::ExistingOutput::Refuse);
                // On success failure stays null, so this index counts as encrypted.
                made[static_cast<std::size_t>(i)] = co_await std::move(one);
            } catch (const std::exception& error) {
                failure = errorTextOf(error);
            }
        }
        // A null failure means the retry produced a container, already stored in made.
        if (!failure.isNull()) {
            console(QStringLiteral("Error encrypting file %1: %2").arg(m_names[i], failure));
            failures[static_cast<std::size_t>(i)] = failure;
        }
    }
}

void EncryptFilesFlow::recordOutcomes(const std::vector<services::FileJobResult>& made,
                                      const std::vector<QString>& failures) {
    // Walks m_files by index and relies on made and failures having one entry per file, as
    // encryptAll sizes them from the batch outcomes.
    for (int i = 0; i < m_files.size(); ++i) {
        const QString& failure = failures[static_cast<std::size_t>(i)];
        if (failure.isNull()) {
            const services::FileJobResult& result = made[static_cast<std::size_t>(i)];
            recordSuccess(i, result.outputPath, result.input);
        } else {
            m_failed << m_names[i] + QStringLiteral(": ") + failure;
        }
    }
}

void EncryptFilesFlow::recordSuccess(int index, const QString& containerPath,
                                     const engine::FileIdentity& originalRead) {
    m_encrypted << m_names[index] + QStringLiteral(" → ") + displayName(containerPath);
    // The identity of the original as it was read is kept, so deleteOriginal can later refuse a
    // file that changed since.
    m_containers.push_back({m_files[index], containerPath, originalRead});
    m_activityLog.add(QStringLiteral("Encrypted"), m_files[index], encryptedFormat, encryptedMode);
}

QCoro::Task<void> EncryptFilesFlow::offerDeletion() {
    QCoro::Task<bool> asking = m_prompts.askDialog(
        {QStringLiteral("Delete Original Files?"),
         {{Kind::text, QStringLiteral("Do you want to delete the original files?")},
          {Kind::text, QStringLiteral("Original files: %1").arg(m_containers.size())},
          {Kind::framedWarning, QStringLiteral("This action cannot be undone!")}},
         QStringLiteral("Delete Originals"),
         QStringLiteral("Keep Originals")});
    if (!co_await std::move(asking) || !alive()) {
        co_return;
    }
    // The containers are copied into the worker's lambda; results come back in the same order, so
    // results[i] belongs to made[i].
    const auto made = m_containers;
    std::function<std::vector<Deletion>(const ProgressReport&)> work =
        [made](const ProgressReport&) {
            std::vector<Deletion> results;
            for (const MadeContainer& one : made) {
                results.push_back(deleteOriginal(one.original, one.container, one.originalRead));
            }
            return results;
        };
    QCoro::Task<std::vector<Deletion>> deleting =
        runOnWorker<std::vector<Deletion>>(m_services.pools().screenWork(), std::move(work));
    const std::vector<Deletion> results = co_await std::move(deleting);
    int deleted = 0;
    for (std::size_t i = 0; i < results.size(); ++i) {
        const QString& original = made[i].original;
        switch (results[i].result) {
        case Deletion::Result::deleted:
            console(QStringLiteral("Deleted original file: ") + original);
            m_activityLog.add(QStringLiteral("Original Deleted"), original);
            ++deleted;
            break;
        // An original that is already gone is neither counted nor reported.
        case Deletion::Result::missing:
            break;
        case Deletion::Result::failed:
            console(QStringLiteral("Error deleting original file %1: %2")
                        .arg(displayName(original), results[i].error));
            break;
        }
    }
    // The count covers only real deletions, so it can be 0 even after the user agreed.
    if (alive()) {
        m_prompts.showToneMessage(QStringLiteral("Deleted %1 original files").arg(deleted),
                                  ui::MessageTone::success, 4000);
    }
}

QCoro::Task<void> EncryptFilesFlow::offerHiding() {
    QCoro::Task<bool> asking = m_prompts.askDialog(
        {QStringLiteral("Hide Encrypted Files?"),
         {{Kind::text, QStringLiteral("Do you want to hide the encrypted files?")},
          {Kind::text, QStringLiteral("Encrypted files: %1").arg(m_containers.size())},
          {Kind::framedNote,
           QStringLiteral("Hidden files can be viewed from the 'Hidden Files' section")}},
         QStringLiteral("Hide Files"),
         QStringLiteral("Keep Visible")});
    if (!co_await std::move(asking) || !alive()) {
        co_return;
    }
    QStringList paths;
    for (const MadeContainer& made : m_containers) {
        console(QStringLiteral("Attempting to hide file at path: ") + made.container);
        paths << made.container;
    }
    if (paths.isEmpty()) {
        co_return;
    }
    // One batch: the registry changes once for all the containers, not twice a file.
    const auto showHiding = [this, paths](qsizetype filesDone) {
        if (alive() && filesDone < paths.size()) {
            m_prompts.showBusy(QStringLiteral("Hiding file..."), displayName(paths[filesDone]));
        }
    };
    showHiding(0);
    QCoro::Task<std::vector<services::HiddenFileOutcome>> hiding =
        m_services.hiddenFiles().hideFiles(paths, showHiding, stopWhenGone(m_screen));
    const std::vector<services::HiddenFileOutcome> outcomes = co_await std::move(hiding);
    if (!alive()) {
        co_return;
    }
    // The busy dialog is closed only if the screen survived the hiding.
    m_prompts.closeBusy();
    int hidden = 0;
    for (const services::HiddenFileOutcome& outcome : outcomes) {
        if (outcome.done()) {
            m_activityLog.add(QStringLiteral("Hidden"), outcome.path);
            // One message is shown for each hidden file, followed by the summary below.
            m_prompts.showMessage(QStringLiteral("File hidden successfully"));
            ++hidden;
        } else {
            const QString failure = QString::fromStdString(outcome.failureText());
            console(QStringLiteral("Error toggling file visibility: ") + failure);
            m_prompts.showMessage(QStringLiteral("Error changing file visibility: ") + failure);
        }
    }
    // The list is refreshed here only when something was hidden; registerContainers refreshes it
    // again after this step.
    if (hidden > 0 && m_refreshEncryptedFiles) {
        m_refreshEncryptedFiles();
    }
    m_prompts.showToneMessage(QStringLiteral("Hidden %1 encrypted files").arg(hidden),
                              ui::MessageTone::hidden, 4000);
}

// Every made container is recorded, even after the screen has gone; only the refresh needs a
// living screen.
void EncryptFilesFlow::registerContainers() {
    for (const MadeContainer& made : m_containers) {
        m_services.manuallyEncryptedFiles().add(made.container);
    }
    if (m_refreshEncryptedFiles && alive()) {
        m_refreshEncryptedFiles();
    }
}

// The flow lives in this coroutine's frame, so its members, and the raw progress pointer its
// callbacks hold, stay valid until run() completes.
QCoro::Task<void> encryptSelectedFiles(services::AppServices& services,
                                       services::ActivityLog& activityLog, ui::UserPrompts& prompts,
                                       QObject* screen,
                                       std::function<void()> refreshEncryptedFiles) {
    EncryptFilesFlow flow(services, activityLog, prompts, screen, std::move(refreshEncryptedFiles));
    QCoro::Task<void> running = flow.run();
    co_await std::move(running);
}

} // namespace selvarin::screens
