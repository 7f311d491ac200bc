#pragma once

#include "screens/common/ActionRunner.h"
#include "services/hidden/HiddenFilesService.h"

#include "ui/MessageBar.h"
#include <QCoroTask>
#include <QPointer>
#include <QSet>

#include <QWidget>

class QListWidget;
class QThreadPool;
class QVBoxLayout;

namespace selvarin::services {
class AppServices;
}

namespace selvarin::ui {
class MessageBar;
class Navigator;
class UserPrompts;
} // namespace selvarin::ui

namespace selvarin::screens {

// Lists the hidden files (HiddenFilesList), hides more of them (picked files, or every file of a
// folder tree: FileHiding) and restores them (FileRestoration). Files are hidden and restored one
// at a time, each by the hidden files service on its worker; the list always shows the registry as
// the last operation wrote it.
class HiddenFilesPage final : public QWidget {
    Q_OBJECT
public:
    HiddenFilesPage(services::AppServices& services, ui::Navigator* navigator,
                    ui::MessageBar* messageBar, ui::UserPrompts& prompts,
                    QWidget* parent = nullptr);

    // While loading the screen shows only a spinner; while busy a hide or restore runs and
    // the controls wait for it.
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] bool isBusy() const { return m_actions.isBusy(); }

private:
    void launch(ActionRunner::Action action);

    QCoro::Task<void> loadHiddenFiles();
    QCoro::Task<void> hideSelectedFiles();
    QCoro::Task<void> hideSelectedFolder();
    QCoro::Task<void> hideFolderTree(QString folder);
    QCoro::Task<void> showHiddenFile(QString storedPath);
    // Several files, after one confirmation that lists them; reports what became of each.
    QCoro::Task<void> showHiddenFiles(QStringList storedPaths);
    // One file as showHiddenFile, several as showHiddenFiles.
    void restore(const QStringList& storedPaths);

    void render();
    // The list of hidden files, which the next render keeps the picked rows of.
    [[nodiscard]] QWidget* buildList();
    void notify(const QString& text, ui::MessageTone tone = ui::MessageTone::neutral);

    QPointer<ui::Navigator> m_navigator;
    QPointer<ui::MessageBar> m_messageBar;
    ui::UserPrompts& m_prompts;
    services::HiddenFilesService& m_service;
    QThreadPool* m_worker; // folder walks and checks

    services::HiddenFilesMap m_registry;
    bool m_loading = true;
    ActionRunner m_actions;

    QVBoxLayout* m_layout = nullptr;
    QPointer<QWidget> m_content;
    QPointer<QListWidget> m_list;
    QSet<QString> m_picked;
};

} // namespace selvarin::screens
