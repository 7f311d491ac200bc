#pragma once

#include "screens/common/ActionRunner.h"
#include "ui/MessageBar.h"
#include <QCoroTask>
#include <QPointer>

#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace selvarin::services {
class AppServices;
class AutoEncryptionService;
} // namespace selvarin::services

namespace selvarin::ui {
class MessageBar;
class Navigator;
class UserPrompts;
} // namespace selvarin::ui

namespace selvarin::screens {

// The screen on which the user names watched folders with their keys, sets the two options,
// starts and stops watching, encrypts the folders' existing files on demand and reads the
// watcher's own log (WatchLogDialog); the controls, the options and the list of folders are
// drawn by WatchControls, WatchOptions and WatchedFolderList. Everything but the two options is
// read from the service each time the screen is drawn; leaving the screen leaves watching as it is.
class AutoEncryptionPage final : public QWidget {
    Q_OBJECT
public:
    AutoEncryptionPage(services::AppServices& services, ui::Navigator* navigator,
                       ui::MessageBar* messageBar, ui::UserPrompts& prompts,
                       QWidget* parent = nullptr);

    // While loading the screen shows only a spinner; while busy an action runs and the controls
    // wait for it.
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] bool isBusy() const { return m_actions.isBusy(); }

private:
    void launch(ActionRunner::Action action);

    QCoro::Task<void> loadData();
    QCoro::Task<void> setupAutoEncryption();
    QCoro::Task<void> addAnotherFolder();
    QCoro::Task<void> removeFolder(QString folder);
    QCoro::Task<void> toggleAutoEncryption();
    QCoro::Task<void> viewLogs();
    QCoro::Task<void> encryptExistingFilesManually();
    QCoro::Task<void> showUsageGuide();
    void changeDeleteOriginal(bool value);
    void changeEncryptExistingFiles(bool value);

    void render();
    [[nodiscard]] QWidget* buildStatusPanel();
    [[nodiscard]] QWidget* buildFolderList();
    void updateSwitchHints();
    void notify(const QString& text, ui::MessageTone tone = ui::MessageTone::neutral);

    QPointer<ui::Navigator> m_navigator;
    QPointer<ui::MessageBar> m_messageBar;
    ui::UserPrompts& m_prompts;
    services::AutoEncryptionService& m_service;

    bool m_loading = false;
    ActionRunner m_actions;
    bool m_deleteOriginal = false;
    bool m_encryptExistingFiles = false;

    QVBoxLayout* m_layout = nullptr;
    QToolButton* m_help = nullptr;
    QToolButton* m_refresh = nullptr;
    QPointer<QWidget> m_content;
    QPointer<QLabel> m_deleteOriginalHint;
    QPointer<QLabel> m_encryptExistingHint;
};

} // namespace selvarin::screens
