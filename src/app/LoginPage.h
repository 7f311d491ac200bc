#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace selvarin::app {

// The login: the account in the preferences first, then the users file. A successful login
// is recorded in the history, then the home screen takes this screen's place.
class LoginPage final : public QWidget {
    Q_OBJECT
public:
    using HomeFactory = std::function<QWidget*(const QString& userName)>;
    explicit LoginPage(HomeFactory makeHomePage);

    [[nodiscard]] QString errorMessage() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void login();
    void changePassword();

    HomeFactory m_makeHomePage;
    QLineEdit* m_userName;
    QLineEdit* m_password;
    QLabel* m_error;
    QPushButton* m_loginButton;
};

} // namespace selvarin::app
