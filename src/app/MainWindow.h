#pragma once

#include <QMainWindow>

#include <memory>

namespace selvarin::services {
class SettingsService;
}

namespace selvarin::ui {
class MessageBar;
class Navigator;
class UserPrompts;
class WidgetPrompts;
} // namespace selvarin::ui

namespace selvarin::app {

class SystemTray;

// The one window: the navigator with every screen, the message bar at its bottom. Its size is
// remembered; closing it hides it to the tray (or minimizes it when there is no tray), so the
// process and its background work go on.
class MainWindow final : public QMainWindow {
    Q_OBJECT
public:
    // The window keeps its size in the settings.
    MainWindow(services::SettingsService& settings, SystemTray* tray);
    ~MainWindow() override;

    [[nodiscard]] ui::Navigator* navigator() const noexcept { return m_navigator; }
    [[nodiscard]] ui::MessageBar* messageBar() const noexcept { return m_messageBar; }
    // The dialogs of the flows, opened over the navigator's pages.
    [[nodiscard]] ui::UserPrompts& prompts() const noexcept;

    // Shows the window again and gives it focus.
    void restore();

signals:
    // Ctrl+Q while no dialog is open.
    void quitRequested();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showMinimizedNotice();

    services::SettingsService& m_settings;
    SystemTray* m_tray;
    ui::Navigator* m_navigator;
    ui::MessageBar* m_messageBar;
    std::unique_ptr<ui::WidgetPrompts> m_prompts;
    bool m_noticePending = false; // the tray notice waits until the window is seen again
};

} // namespace selvarin::app
