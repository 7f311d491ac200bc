#pragma once

#include "screens/flows/FileBatchProgress.h"

#include "engine/files/FileIdentity.h"
#include "services/files/IsolateEncryptionService.h"

#include <QCoroTask>
#include <QPointer>
#include <QStringList>

#include <functional>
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

// The user-driven encryption of picked files, run from the home screen: warning, key, picking,
// sorting out what must not be encrypted, confirmation, encryption in workers with progress,
// outcome, then deleting the originals and hiding the containers as the user chooses.
// Containers are written beside their originals; every step is recorded in the activity log.
// The flow asks the user only while its screen lives; once the screen is gone it ends quietly,
// keeping the record of work already done.
class EncryptFilesFlow final {
public:
    // screen: the page the dialogs belong to (must not be null); prompts must live as long as it.
    // refreshEncryptedFiles: called when the list of containers changed (may be empty).
    EncryptFilesFlow(services::AppServices& services, services::ActivityLog& activityLog,
                     ui::UserPrompts& prompts, QObject* screen,
                     std::function<void()> refreshEncryptedFiles);

    QCoro::Task<void> run();

    static constexpr double secondsPerFile = 3.0;

private:
    [[nodiscard]] bool alive() const { return !m_screen.isNull(); }
    QCoro::Task<void> encryptPicked(QString key);
    // Picks the files and sorts out those that must not be encrypted, telling the user why;
    // false when nothing is left to encrypt or the screen has gone.
    QCoro::Task<bool> chooseFiles();
    // The validator's warnings and the skipped files, each in a dialog when there are any;
    // false when the screen has gone.
    QCoro::Task<bool> reportSelection(QString warnings, QString skipReport);
    QCoro::Task<bool> confirmEncryption();
    QCoro::Task<void> encryptAll(QString key);
    // The files failed in the batch, again one at a time unless the user cancelled; each
    // failure's text lands in failures, each container in made.
    QCoro::Task<void> retryOneByOne(QString key, std::function<bool()> cancelled,
                                    std::vector<int> failed,
                                    const std::vector<services::FileOutcome>& outcomes,
                                    std::vector<services::FileJobResult>& made,
                                    std::vector<QString>& failures);
    void recordOutcomes(const std::vector<services::FileJobResult>& made,
                        const std::vector<QString>& failures);
    QCoro::Task<void> reportOutcome();
    void recordSuccess(int index, const QString& containerPath,
                       const engine::FileIdentity& originalRead);
    QCoro::Task<void> offerDeletion();
    QCoro::Task<void> offerHiding();
    void registerContainers();

    services::AppServices& m_services;
    services::ActivityLog& m_activityLog;
    ui::UserPrompts& m_prompts;
    QPointer<QObject> m_screen;
    std::function<void()> m_refreshEncryptedFiles;

    QStringList m_files; // full paths to encrypt
    QStringList m_names;
    std::optional<FileBatchProgress> m_progress;
    struct MadeContainer {
        QString original;
        QString container;
        engine::FileIdentity originalRead; // the original as it was encrypted
    };
    QStringList m_encrypted; // "file → container"
    QStringList m_failed;    // "file: why"
    std::vector<MadeContainer> m_containers;
};

// The "Encrypt File" button's flow.
QCoro::Task<void> encryptSelectedFiles(services::AppServices& services,
                                       services::ActivityLog& activityLog, ui::UserPrompts& prompts,
                                       QObject* screen,
                                       std::function<void()> refreshEncryptedFiles = {});

} // namespace selvarin::screens
