#pragma once

#include <QWidget>

#include <memory>

class QLineEdit;
class QSortFilterProxyModel;
class QStackedWidget;
class QToolButton;

namespace selvarin::platform {
class DefaultApplication;
}
namespace selvarin::ui {
class Navigator;
class UserPrompts;
} // namespace selvarin::ui

namespace selvarin::services {
class OpenedPlaintextFiles;
class AppServices;
} // namespace selvarin::services

namespace selvarin::screens {

class EncryptedFilesBrowser;
class EncryptedFilesModel;
class EncryptedFilesView;

// The encrypted files browser, pushed over the home screen. It lists the containers the encrypt
// flow made and those in watched folders, and lets the user view, open, save and delete them.
// Keys typed here are forgotten when the screen closes.
class EncryptedFilesPage final : public QWidget {
    Q_OBJECT
public:
    // prompts must outlive the page. The list starts loading at once.
    EncryptedFilesPage(services::AppServices& services, services::OpenedPlaintextFiles& openedFiles,
                       ui::Navigator* navigator, ui::UserPrompts& prompts,
                       std::shared_ptr<platform::DefaultApplication> opener = {},
                       QWidget* parent = nullptr);
    ~EncryptedFilesPage() override;

    [[nodiscard]] EncryptedFilesBrowser& browser() { return *m_browser; }
    [[nodiscard]] EncryptedFilesView& list() { return *m_list; }
    [[nodiscard]] EncryptedFilesModel& model() { return *m_model; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showFiles();
    void placeBrowseButton();

    ui::Navigator* m_navigator;
    EncryptedFilesBrowser* m_browser;
    QStackedWidget* m_body;
    EncryptedFilesModel* m_model;
    QSortFilterProxyModel* m_filtered;
    QLineEdit* m_filter;
    EncryptedFilesView* m_list;
    QToolButton* m_manageKeys;
    QToolButton* m_browse;
};

} // namespace selvarin::screens
