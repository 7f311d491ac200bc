#pragma once

#include "screens/flows/DecryptedContainerRemoval.h"
#include "screens/flows/FileBatchProgress.h"
#include "services/files/DecryptionLockout.h"
#include "services/files/IsolateEncryptionService.h"

#include "ui/dialogs/PromptContent.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>

#include <optional>
#include <vector>

namespace selvarin::ui {
class UserPrompts;
}

namespace selvarin::services {
class ActivityLog;
class AppServices;
} // namespace selvarin::services

namespace selvarin::screens {

// The user-driven decryption of picked containers, run from the home screen: lockout check,
// picking, validation, a note about files in watched folders, a key checked against the first
// container before anything is written, confirmation, decryption in workers with progress, and
// the removal of the containers of a fully successful run. Wrong keys are counted in the
// preferences; three block decryption for five minutes. The flow asks the user only while its
// screen lives.
class DecryptFilesFlow final {
public:
    // screen: the page the dialogs belong to (must not be null); prompts must live as long as it.
    DecryptFilesFlow(services::AppServices& services, services::ActivityLog& activityLog,
                     ui::UserPrompts& prompts, QObject* screen);

    QCoro::Task<void> run();

    static constexpr double secondsPerFile = 2.0;

private:
    [[nodiscard]] bool alive() const { return !m_screen.isNull(); }
    // Steps up to the confirmation; true when the user confirmed with a right key.
    QCoro::Task<bool> prepare();
    // The validator's warnings and verdict on the picked paths; sets m_files.
    QCoro::Task<bool> checkSelection(QStringList paths);
    // Plain files the run would replace are replaced or skipped as the user says.
    QCoro::Task<bool> askAboutExistingOutputs();
    // The key, checked against the first container; sets m_key.
    QCoro::Task<bool> askKey();
    QCoro::Task<ui::KeyCheckOutcome> checkKey(QString key);
    [[nodiscard]] QString attemptsWarning() const;
    QCoro::Task<void> decryptAll();
    // The picked containers decrypted in workers under the progress dialog.
    QCoro::Task<std::vector<services::FileOutcome>> decryptBatch();
    // After a run in which every file was decrypted: the containers removed, on a worker.
    QCoro::Task<std::vector<DecryptedContainerRemoval>>
    removeContainers(std::vector<services::FileOutcome> outcomes);
    // Each file's line in the outcome and, for the decrypted ones, the activity log's entry.
    void recordOutcomes(const std::vector<services::FileOutcome>& outcomes,
                        const std::vector<DecryptedContainerRemoval>& removals);
    // The dialog that ends the run: what was decrypted, what failed and why.
    void reportOutcome(bool allDecrypted);

    services::AppServices& m_services;
    services::ActivityLog& m_activityLog;
    ui::UserPrompts& m_prompts;
    QPointer<QObject> m_screen;
    std::optional<services::DecryptionLockout> m_lockout;

    QStringList m_files;       // full paths to decrypt
    QStringList m_replaceable; // of m_files, those whose existing plain file the user gave up
    QStringList m_names;
    QString m_key;
    std::optional<FileBatchProgress> m_progress;
    QStringList m_decrypted; // "container → plain file"
    QStringList m_failed;    // "container: why"
};

// The "Decrypt File" button's flow.
QCoro::Task<void> decryptSelectedFiles(services::AppServices& services,
                                       services::ActivityLog& activityLog, ui::UserPrompts& prompts,
                                       QObject* screen);

} // namespace selvarin::screens
