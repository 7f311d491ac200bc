#pragma once

#include <QObject>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <memory>

namespace selvarin::screens {
class LoginPage;
}

namespace selvarin::services {
class ActivityLog;
class AppServices;
class OpenedPlaintextFiles;
} // namespace selvarin::services

namespace selvarin::app {

class AppSessionControls;
class MainWindow;
class SystemTray;

// The application root: the window with its one navigator, the tray, the first screen, and the
// ways back to the login screen. It hands the services it is given down to the screens.
class CryptoApp final : public QObject {
    Q_OBJECT
public:
    CryptoApp(services::AppServices& services, bool setupComplete, bool startedAtLogon);
    ~CryptoApp() override;

    [[nodiscard]] MainWindow& window() const noexcept { return *m_window; }
    [[nodiscard]] AppSessionControls& session() const noexcept { return *m_session; }
    [[nodiscard]] services::OpenedPlaintextFiles& openedFiles() const noexcept {
        return *m_openedFiles;
    }

    // Closes every screen and dialog and shows a new login screen.
    void returnToLogin();

    [[nodiscard]] screens::LoginPage* makeLoginPage();

    // Ends the program (asking first while files are being encrypted or decrypted): stops
    // watching without storing it as stopped, removes decrypted files handed to other
    // applications and exits with status 0.
    QCoro::Task<void> quit();
    // How the process ends; tests replace it.
    void setExit(std::function<void(int)> exit) { m_exit = std::move(exit); }

private:
    services::AppServices& m_services;
    std::unique_ptr<services::OpenedPlaintextFiles> m_openedFiles;
    std::unique_ptr<services::ActivityLog> m_activityLog;
    std::unique_ptr<AppSessionControls> m_session;
    std::unique_ptr<SystemTray> m_tray;
    std::unique_ptr<MainWindow> m_window;
    std::function<void(int)> m_exit;
    bool m_quitting = false;
};

} // namespace selvarin::app
