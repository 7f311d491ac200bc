/*
 * Runs one decryption of files the user picks, from the lockout check to the closing report. run
 * calls prepare, which narrows the picked paths step by step into m_files (usable paths, the
 * worker's classification, the choice about plain files already beside the containers), builds
 * m_names in the same order, gets a key accepted by checkKey and asks for confirmation; only then
 * does decryptAll run the batch. Containers are removed only when every file decrypted. Outcomes
 * are matched to m_names, removals and replace decisions by index, so all these lists must keep
 * m_files order, and after each wait the flow stops once alive() reports false.
 */
#include "screens/flows/DecryptFilesFlow.h"

#include "screens/common/ScreenText.h"
#include "screens/flows/DecryptedContainerRemoval.h"
#include "services/files/DecryptionSelection.h"
#include "services/logs/ActivityLog.h"

#include "engine/base/Console.h"
#include "engine/base/EngineError.h"
#include "engine/files/FileIdentity.h"
#include "engine/format/AdvancedEncryptionService.h"
#include "services/AppServices.h"
#include "services/WorkerCall.h"
#include "services/autoencryption/AutoEncryptionService.h"
#include "ui/dialogs/UserPrompts.h"

#include <QDateTime>

#include <algorithm>
#include <vector>

namespace selvarin::screens {

using engine::AdvancedEncryptionService;
using services::DecryptionSelection;
using services::IsolateEncryptionService;
using services::ProgressReport;
using services::runOnWorker;
using ui::DialogBlock;
using Kind = ui::DialogBlock::Kind;

namespace {

// Format and mode labels written to the activity log for each decrypted file.
const QString decryptedFormat = QStringLiteral("Binary Format");
const QString decryptedMode = QStringLiteral("GCM/CTR");

qint64 now() {
    return QDateTime::currentMSecsSinceEpoch();
}

} // namespace

// Holds references only, so services, activityLog and prompts must outlive the flow.
DecryptFilesFlow::DecryptFilesFlow(services::AppServices& services,
                                   services::ActivityLog& activityLog, ui::UserPrompts& prompts,
                                   QObject* screen)
    : m_services(services)
    , m_activityLog(activityLog)
    , m_prompts(prompts)
    , m_screen(screen) {}

// Two guarded phases: an exception from preparing or decrypting becomes text and is logged instead
// of escaping the task, while a refused or cancelled preparation ends quietly with no log.
QCoro::Task<void> DecryptFilesFlow::run() {
    bool confirmed = false;
    QString failure;
    try {
        QCoro::Task<bool> preparing = prepare();
        confirmed = co_await std::move(preparing);
    } catch (const std::exception& error) {
        failure = errorTextOf(error);
    }
    // failure stays a null string unless a handler filled it, which is how a caught exception is
    // told apart from a normal return.
    if (!failure.isNull()) {
        logFailure(QStringLiteral("Error decrypting files"), failure);
        co_return;
    }
    if (!confirmed) {
        co_return;
    }
    try {
        QCoro::Task<void> decrypting = decryptAll();
        co_await std::move(decrypting);
    } catch (const std::exception& error) {
        failure = errorTextOf(error);
    }
    if (!failure.isNull()) {
        // Drops the batch progress here, because decryptAll, which resets it on the normal path,
        // was cut short.
        m_progress.reset();
        logFailure(QStringLiteral("Error decrypting files"), failure);
    }
}

QCoro::Task<bool> DecryptFilesFlow::prepare() {
    // A fresh lockout for this run; its failure count feeds attemptsWarning and checkKey, and
    // decryptAll calls its reset after the batch.
    m_lockout.emplace(m_services.decryptionLockout());
    // While locked out, the remaining minutes are shown for 5000 ms and no file picker opens.
    if (const std::optional<qint64> minutes = m_lockout->blockedMinutes(now())) {
        m_prompts.showToneMessage(services::DecryptionLockout::blockedText(*minutes),
                                  ui::MessageTone::error, 5000);
        co_return false;
    }

    QCoro::Task<QStringList> picking = m_prompts.pickFiles(
        QStringLiteral("Select files to decrypt"), QStringLiteral("Encrypted files (*.encrypted)"));
    const QStringList picked = co_await std::move(picking);
    // Nothing picked, or the screen gone while the picker was open, ends the run without a
    // message.
    if (picked.isEmpty() || !alive()) {
        co_return false;
    }
    // Paths usablePaths drops are left out silently; a message appears only when none remain.
    const QStringList paths = DecryptionSelection::usablePaths(picked);
    if (paths.isEmpty()) {
        m_prompts.showMessage(QStringLiteral("No valid files selected"));
        co_return false;
    }
    QCoro::Task<bool> checking = checkSelection(paths);
    if (!co_await std::move(checking)) {
        co_return false;
    }
    QCoro::Task<bool> replacing = askAboutExistingOutputs();
    if (!co_await std::move(replacing)) {
        co_return false;
    }
    // Built only after askAboutExistingOutputs has narrowed m_files, so m_names[i] names
    // m_files[i], which recordOutcomes relies on.
    for (const QString& path : m_files) {
        m_names << displayName(path);
    }
    QCoro::Task<bool> keying = askKey();
    if (!co_await std::move(keying)) {
        co_return false;
    }
    const qsizetype n = m_files.size();
    QCoro::Task<bool> confirming = m_prompts.askDialog(
        {QStringLiteral("Confirm File Access"),
         {{Kind::text, QStringLiteral("Are you sure you want to create decrypted copies of %1?")
                           .arg(plural(n, QStringLiteral("file")))},
          {Kind::list, bulleted(m_names), 150},
          {Kind::notice, QStringLiteral("The encrypted files will be deleted after decryption.")}},
         QStringLiteral("Confirm"),
         QStringLiteral("Cancel")});
    const bool confirmed = co_await std::move(confirming);
    // A refusal, or a screen gone during the dialog, yields false and run ends without decrypting.
    co_return confirmed&& alive();
}

QCoro::Task<bool> DecryptFilesFlow::checkSelection(QStringList paths) {
    // Classification runs on the screen worker pool; the paths are captured by copy because the
    // work runs on another thread.
    std::function<DecryptionSelection(const ProgressReport&)> sort =
        [paths](const ProgressReport&) { return DecryptionSelection::classify(paths); };
    QCoro::Task<DecryptionSelection> sorting =
        runOnWorker<DecryptionSelection>(m_services.pools().screenWork(), std::move(sort));
    const DecryptionSelection selection = co_await std::move(sorting);
    if (!alive()) {
        co_return false;
    }
    // Both notices only inform: their answer is ignored and the run goes on unless the screen is
    // gone.
    if (!selection.warnings.isEmpty()) {
        QCoro::Task<bool> shown = m_prompts.askDialog({QStringLiteral("File System Warnings"),
                                                       {{Kind::smallScrolling, selection.warnings}},
                                                       QStringLiteral("Continue"),
                                                       {}});
        co_await std::move(shown);
        if (!alive()) {
            co_return false;
        }
    }
    if (!selection.compatibilityIssues.isEmpty()) {
        QCoro::Task<bool> shown = m_prompts.askDialog(
            {QStringLiteral("Compatibility Issues"),
             {{Kind::text, QStringLiteral("The following files have compatibility issues and "
                                          "will be skipped:")},
              {Kind::text, bulleted(selection.compatibilityIssues)}},
             QStringLiteral("Continue"),
             {}});
        co_await std::move(shown);
        if (!alive()) {
            co_return false;
        }
    }
    // Only the classified toDecrypt list goes forward and replaces m_files; files listed under
    // warnings or issues are not kept.
    if (selection.toDecrypt.isEmpty()) {
        m_prompts.showMessage(QStringLiteral("No valid files to decrypt"));
        co_return false;
    }
    m_files = selection.toDecrypt;
    co_return true;
}

QCoro::Task<bool> DecryptFilesFlow::askAboutExistingOutputs() {
    // A plain file beside its container may be newer than the container: it is replaced only
    // when the user says so.
    const QStringList containers = m_files;
    std::function<QStringList(const ProgressReport&)> look = [containers](const ProgressReport&) {
        return DecryptionSelection::existingOutputs(containers);
    };
    QCoro::Task<QStringList> looking =
        runOnWorker<QStringList>(m_services.pools().screenWork(), std::move(look));
    const QStringList existing = co_await std::move(looking);
    if (!alive()) {
        co_return false;
    }
    if (existing.isEmpty()) {
        co_return true;
    }
    QStringList names;
    for (const QString& path : existing) {
        names << displayName(path);
    }
    QCoro::Task<bool> asking = m_prompts.askDialog(
        {QStringLiteral("Replace Existing Files?"),
         {{Kind::text, QStringLiteral("These files already exist and would be replaced by "
                                      "the decrypted content:")},
          {Kind::list, bulleted(names), 150},
          {Kind::framedWarning,
           QStringLiteral("A replaced file loses its current content for good.")}},
         QStringLiteral("Replace Files"),
         QStringLiteral("Skip These Files")});
    const bool replace = co_await std::move(asking);
    if (!alive()) {
        co_return false;
    }
    // With two files where only the first has a plain file beside it: Replace keeps both and marks
    // the first replaceable, Skip keeps only the second. Files without an existing output are
    // always kept.
    QStringList kept;
    for (const QString& path : m_files) {
        // Matching depends on existingOutputs reporting paths in the same form decryptedPathFor
        // builds.
        const bool replaces = existing.contains(QString::fromStdString(
            AdvancedEncryptionService::decryptedPathFor(path.toStdString())));
        if (replace && replaces) {
            m_replaceable << path;
        }
        if (replace || !replaces) {
            kept << path;
        }
    }
    m_files = kept;
    // If every file was skipped, the run ends with a message.
    if (m_files.isEmpty()) {
        m_prompts.showMessage(QStringLiteral("No files left to decrypt"));
        co_return false;
    }
    co_return true;
}

QCoro::Task<bool> DecryptFilesFlow::askKey() {
    services::AutoEncryptionService& autoEncryption = m_services.autoEncryption();
    // The config is loaded first so folders() reflects it.
    QCoro::Task<void> loading = autoEncryption.loadConfig();
    co_await std::move(loading);
    if (!alive()) {
        co_return false;
    }
    const QStringList folders = autoEncryption.folders();
    // Counts selected files whose path begins with a watched folder; any count above zero adds the
    // re-encryption note to the key dialog.
    qsizetype watched = 0;
    for (const QString& path : m_files) {
        // A plain prefix test: the note is a warning, and a near miss only warns too often.
        if (std::any_of(folders.begin(), folders.end(),
                        [&path](const QString& folder) { return path.startsWith(folder); })) {
            ++watched;
        }
    }

    ui::CheckedKeyRequest request;
    request.title = QStringLiteral("Encryption Key");
    request.text = QStringLiteral("Selected %1 for decryption")
                       .arg(plural(m_files.size(), QStringLiteral("file")));
    if (watched > 0) {
        request.noteTitle = QStringLiteral("Auto-encryption warning:");
        request.noteText = QStringLiteral("%1 are in auto-encryption folders and will be "
                                          "re-encrypted after decryption.")
                               .arg(plural(watched, QStringLiteral("file")));
    }
    request.attemptsWarning = attemptsWarning();
    request.fieldLabel = QStringLiteral("Enter encryption key");
    // The prompt calls checkKey for each key entered and ends with the accepted key, or with none
    // when the user gives up.
    QCoro::Task<std::optional<QString>> asking =
        m_prompts.askCheckedKey(request, [this](QString key) { return checkKey(std::move(key)); });
    const std::optional<QString> key = co_await std::move(asking);
    if (!key || !alive()) {
        co_return false;
    }
    // Kept for decryptBatch, which passes it to the file jobs.
    m_key = *key;
    co_return true;
}

// Empty until the first failure; with 2 failures it reads 2 of maxAttempts, with maxAttempts minus
// 2 remaining.
QString DecryptFilesFlow::attemptsWarning() const {
    const int count = m_lockout->failedAttempts();
    if (count <= 0) {
        return {};
    }
    return QStringLiteral("Failed attempts: %1/%2 (%3 remaining)")
        .arg(count)
        .arg(services::DecryptionLockout::maxAttempts)
        .arg(services::DecryptionLockout::maxAttempts - count);
}

QCoro::Task<ui::KeyCheckOutcome> DecryptFilesFlow::checkKey(QString key) {
    ui::KeyCheckOutcome outcome;
    // An empty key is refused without touching a container and does not count as a failed attempt.
    if (key.isEmpty()) {
        outcome.error = QStringLiteral("Key cannot be empty");
        outcome.attemptsWarning = attemptsWarning();
        co_return outcome;
    }
    // Only the first selected container is tested against the key; the rest meet it in the batch.
    const std::string container = m_files.front().toStdString();
    const std::string typed = key.toStdString();
    std::function<bool(const ProgressReport&)> work = [container, typed](const ProgressReport&) {
        return AdvancedEncryptionService::validatePassword(container, typed);
    };
    QCoro::Task<bool> checking =
        runOnWorker<bool>(m_services.pools().screenWork(), std::move(work));
    bool right = false;
    try {
        right = co_await std::move(checking);
    } catch (const std::exception&) {
        // A worker exception counts the same as a wrong key.
        right = false;
    }
    if (right) {
        outcome.accepted = true;
        co_return outcome;
    }
    int count = 0;
    try {
        // Each wrong key is recorded with the current time, and the returned count chooses between
        // the retry and the lockout message.
        count = m_lockout->recordFailure(now());
    } catch (const std::exception& error) {
        // The count still holds for this dialog; only its record across runs is missing.
        logFailure(QStringLiteral("Error decrypting files"), error);
        count = m_lockout->failedAttempts();
    }
    outcome.attemptsWarning = attemptsWarning();
    // Below the maximum the dialog shows the attempts left; at or past it, the block message
    // appears and the dialog closes after the configured delay.
    if (count < services::DecryptionLockout::maxAttempts) {
        outcome.error = QStringLiteral("Invalid key. Attempts remaining: %1")
                            .arg(services::DecryptionLockout::maxAttempts - count);
    } else {
        outcome.error = QStringLiteral("Too many failed attempts. Access blocked for 5 minutes.");
        outcome.closeAfterMs = static_cast<int>(m_services.timings().lockedDialogClose.count());
    }
    co_return outcome;
}

QCoro::Task<void> DecryptFilesFlow::decryptAll() {
    QCoro::Task<std::vector<services::FileOutcome>> batch = decryptBatch();
    const std::vector<services::FileOutcome> outcomes = co_await std::move(batch);

    // An empty batch also counts as all decrypted.
    const bool allDecrypted = std::all_of(outcomes.begin(), outcomes.end(),
                                          [](const services::FileOutcome& o) { return o.success; });
    // One default removal per outcome, so recordOutcomes can index removals even when no container
    // is deleted.
    std::vector<DecryptedContainerRemoval> removals(outcomes.size());
    // Containers are deleted only when every file decrypted; a single failure keeps them all, as
    // the closing note says.
    if (allDecrypted) {
        QCoro::Task<std::vector<DecryptedContainerRemoval>> removing = removeContainers(outcomes);
        removals = co_await std::move(removing);
    } else {
        for (const services::FileOutcome& outcome : outcomes) {
            if (!outcome.success) {
                logFailure(QStringLiteral("Error in parallel decryption"), outcome.error);
                // Only the first failure is logged here; every failure still reaches m_failed
                // through recordOutcomes.
                break;
            }
        }
    }
    recordOutcomes(outcomes, removals);

    // Called after the batch whatever its outcomes, and the progress object is dropped before the
    // report opens.
    m_lockout->reset();
    m_progress.reset();
    // The report needs the screen, so it is skipped once alive() is false, though the outcomes are
    // already recorded.
    if (alive()) {
        reportOutcome(allDecrypted);
    }
}

QCoro::Task<std::vector<services::FileOutcome>> DecryptFilesFlow::decryptBatch() {
    // Progress is a member so run can drop it on an exception; its cancellation flag is what the
    // stop callback passed to processFiles reads.
    m_progress.emplace(m_services.runningFileBatches(), m_prompts, m_screen.data(),
                       QStringLiteral("Decrypting Files"), m_names, secondsPerFile);
    FileBatchProgress* progress = &*m_progress;
    // More than 4 files run as 3 jobs, otherwise 2: five files get 3, four files get 2.
    const int jobs = m_files.size() > 4 ? 3 : 2;
    services::IsolateEncryptionService::BatchCallbacks callbacks;
    callbacks.onFileDone = [progress](int done, int total) { progress->fileDone(done, total); };
    const auto stop = progress->cancellation();
    // Only a plain file the user gave up is replaced; one that appeared since is refused.
    std::vector<engine::ExistingOutput> whenTaken;
    for (const QString& path : m_files) {
        // whenTaken[i] belongs to m_files[i]; Replace only for the files the user agreed to
        // replace.
        whenTaken.push_back(m_replaceable.contains(path) ? engine::ExistingOutput::Replace
                                                         : engine::ExistingOutput::Refuse);
    }
    QCoro::Task<std::vector<services::FileOutcome>> batch = m_services.fileJobs().processFiles(
        m_files, jobs, services::JobKind::Decrypt, m_key, [stop] { return stop->load(); },
        std::move(callbacks), std::move(whenTaken));
    co_return co_await std::move(batch);
}

QCoro::Task<std::vector<DecryptedContainerRemoval>>
DecryptFilesFlow::removeContainers(std::vector<services::FileOutcome> outcomes) {
    // written[i] and read[i] come from outcome i and pair with containers[i] by index; all three
    // are copied into the worker lambda.
    const QStringList containers = m_files;
    QStringList written;
    std::vector<engine::FileIdentity> read;
    for (const services::FileOutcome& outcome : outcomes) {
        written << outcome.outputPath;
        read.push_back(outcome.input);
    }
    std::function<std::vector<DecryptedContainerRemoval>(const ProgressReport&)> work =
        [containers, written, read](const ProgressReport&) {
            return DecryptedContainerRemoval::removeAll(containers, written, read);
        };
    QCoro::Task<std::vector<DecryptedContainerRemoval>> removing =
        runOnWorker<std::vector<DecryptedContainerRemoval>>(m_services.pools().screenWork(),
                                                            std::move(work));
    co_return co_await std::move(removing);
}

void DecryptFilesFlow::recordOutcomes(const std::vector<services::FileOutcome>& outcomes,
                                      const std::vector<DecryptedContainerRemoval>& removals) {
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        const services::FileOutcome& outcome = outcomes[i];
        // Indexes m_names and removals like outcomes, which needs one outcome per file in m_files
        // order.
        const QString& name = m_names[static_cast<qsizetype>(i)];
        if (!outcome.success) {
            m_failed << name + QStringLiteral(": ") + outcome.error;
            continue;
        }
        const DecryptedContainerRemoval& removal = removals[i];
        // A deletion error is only printed here; whether the file counts as decrypted depends on
        // removal.decrypted alone.
        if (!removal.error.isEmpty()) {
            console(
                QStringLiteral("Error deleting encrypted file %1: %2").arg(name, removal.error));
        }
        if (removal.decrypted) {
            m_decrypted << name + QStringLiteral(" → ") + displayName(outcome.outputPath);
            m_activityLog.add(QStringLiteral("Decrypted"), outcome.inputPath, decryptedFormat,
                              decryptedMode);
        } else {
            m_failed << name + QStringLiteral(": ") + removal.error;
        }
    }
}

// Each section appears only when its list has entries, plus the kept-files note whenever some file
// failed.
void DecryptFilesFlow::reportOutcome(bool allDecrypted) {
    std::vector<DialogBlock> outcome;
    if (!m_decrypted.isEmpty()) {
        outcome.push_back({Kind::success,
                           QStringLiteral("Successfully decrypted (%1):").arg(m_decrypted.size())});
        outcome.push_back({Kind::list, bulleted(m_decrypted, QStringLiteral("✓")), 100});
    }
    if (!m_failed.isEmpty()) {
        outcome.push_back(
            {Kind::failure, QStringLiteral("Failed to decrypt (%1):").arg(m_failed.size())});
        outcome.push_back({Kind::list, bulleted(m_failed, QStringLiteral("✗")), 100});
    }
    if (!allDecrypted) {
        outcome.push_back({Kind::framedNote,
                           QStringLiteral("Every encrypted file was kept, because not every file "
                                          "could be decrypted.")});
    }
    // The run ends with the dialog open; nothing waits for it.
    QCoro::Task<bool> shown = m_prompts.askDialog(
        {QStringLiteral("File Access Complete"), outcome, QStringLiteral("OK"), {}});
    static_cast<void>(shown);
}

// The flow lives in this coroutine's frame, so the this captured by askKey's check callback stays
// valid until run finishes.
QCoro::Task<void> decryptSelectedFiles(services::AppServices& services,
                                       services::ActivityLog& activityLog, ui::UserPrompts& prompts,
                                       QObject* screen) {
    DecryptFilesFlow flow(services, activityLog, prompts, screen);
    QCoro::Task<void> running = flow.run();
    co_await std::move(running);
}

} // namespace selvarin::screens
