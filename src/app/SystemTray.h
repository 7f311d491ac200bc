#pragma once

#include <QObject>

#include <memory>

class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace selvarin::app {

// The notification-area icon and its menus. Many Linux desktops have no tray: available() then
// answers false, and the tray is looked for again from time to time, since it may appear once
// the desktop has finished starting.
class SystemTray final : public QObject {
    Q_OBJECT
public:
    explicit SystemTray(QObject* parent = nullptr);
    ~SystemTray() override;

    [[nodiscard]] bool available() const noexcept { return m_icon != nullptr; }
    // After the first close of the window: "Open Selvarin", separator, "Return to Login",
    // separator, "Quit Selvarin".
    void useRestoreMenu();
    [[nodiscard]] QMenu* menu() const noexcept { return m_menu.get(); }
    [[nodiscard]] QSystemTrayIcon* icon() const noexcept { return m_icon.get(); }
    // A balloon message that folder watching could not encrypt a file (nothing without a tray).
    void notifyWatchFailure(const QString& path, const QString& error);

signals:
    void showRequested();
    void hideRequested();
    void returnToLoginRequested();
    void quitRequested();

private:
    void tryToCreate();
    void buildMenu(bool restoreForm);

    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<QMenu> m_menu;
    std::unique_ptr<QTimer> m_retry;
    bool m_restoreForm = false;
};

} // namespace selvarin::app
