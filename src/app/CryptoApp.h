#pragma once

#include <QObject>
#include <QWidget>

#include <memory>

namespace selvarin::screens {
class LoginPage;
}

namespace selvarin::app {

class AppSessionControls;
class MainWindow;
class SystemTray;

// The application root: the window with its one navigator, the tray, the first screen, and the
// ways back to the login screen.
class CryptoApp final : public QObject {
    Q_OBJECT
public:
    CryptoApp(bool setupComplete, bool startedAtLogon);
    ~CryptoApp() override;

    [[nodiscard]] MainWindow& window() const noexcept { return *m_window; }

    // Closes every screen and dialog and shows a new login screen.
    void returnToLogin();

    [[nodiscard]] screens::LoginPage* makeLoginPage();

private:
    std::unique_ptr<AppSessionControls> m_session;
    std::unique_ptr<SystemTray> m_tray;
    std::unique_ptr<MainWindow> m_window;
};

} // namespace selvarin::app
