#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace selvarin::services {
class AppServices;
}

namespace selvarin::screens {

class SessionControls;

// The login: the account in the preferences first, then the users file. A successful login
// is recorded in the history, then the home screen takes this screen's place.
class LoginPage final : public QWidget {
    Q_OBJECT
public:
    using HomeFactory = std::function<QWidget*(const QString& userName)>;
    LoginPage(services::AppServices& services, SessionControls& session, HomeFactory makeHomePage);

    [[nodiscard]] QString errorMessage() const;
    // A line under the title that says why the session ended (an automatic logout).
    void showNotice(const QString& text);
    [[nodiscard]] QString notice() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void login();
    void changePassword();

    services::AppServices& m_services;
    SessionControls& m_session;
    HomeFactory m_makeHomePage;
    QLineEdit* m_userName;
    QLineEdit* m_password;
    QLabel* m_error;
    QLabel* m_notice;
    QPushButton* m_loginButton;
};

} // namespace selvarin::screens
