/*
 * Shows the login form and runs the login and password-change flows as coroutines that hold the
 * page only through a QPointer. login disables the button and starts runLogin. runLogin waits for
 * the account service, then either shows an error or hands the nearest ancestor Navigator the home
 * page for the returned user name. changePassword opens the password dialog and, once it closes,
 * clears the no-account hint if an account now exists.
 */
#include "screens/entry/LoginPage.h"

#include "screens/common/SessionControls.h"
#include "screens/entry/PasswordDialog.h"

#include "engine/base/Console.h"
#include "services/AppServices.h"
#include "ui/AppBar.h"
#include "ui/MaskedField.h"
#include "ui/Navigator.h"
#include "ui/look/Theme.h"

#include <QCoroTask>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace selvarin::screens {

namespace {

QLabel* fieldLabel(const QString& text) {
    auto* label = new QLabel(text);
    // The dynamic property role=fieldLabel lets a style sheet select these labels.
    label->setProperty("role", QStringLiteral("fieldLabel"));
    return label;
}

// Shown in place of the service's invalid-credentials text while no account exists.
// runPasswordChange compares against this exact text to know the hint is still showing.
const QString noAccountYet = QStringLiteral("No account yet — use Set or Change Account Password");

// error is a plain pointer. It is read only after page is checked, and because the label sits in
// the page's layout it goes away with the page.
QCoro::Task<void> runPasswordChange(services::AppServices* services, QPointer<LoginPage> page,
                                    QLabel* error) {
    QCoro::Task<void> dialog = showChangePasswordDialog(services->accounts(), page);
    co_await std::move(dialog);
    // The pointer to account creation is wrong once an account exists.
    if (page && error->text() == noAccountYet && services->accounts().accountExists()) {
        error->clear();
        error->hide();
    }
}

QCoro::Task<void> runLogin(services::AppServices* services, QPointer<LoginPage> page,
                           QString userName, QString password, LoginPage::HomeFactory makeHomePage,
                           QLabel* error, QPushButton* button) {
    QCoro::Task<services::LoginResult> check = services->accounts().login(userName, password);
    const services::LoginResult result = co_await std::move(check);
    if (!page) {
        co_return; // the screen went away meanwhile (a logout, a return to login)
    }
    // Re-enabled on failure and on success alike; on success the page is about to be replaced.
    button->setEnabled(true);
    if (!result.success) {
        // Example: invalid credentials with no account show noAccountYet, and with an account they
        // show the service's own message. Visibility follows the service's message, so an empty
        // one hides the label.
        error->setText(result.message == services::accountText::invalidCredentials &&
                               !services->accounts().accountExists()
                           ? noAccountYet
                           : result.message);
        error->setVisible(!result.message.isEmpty());
        co_return;
    }
    // The nearest ancestor that is a Navigator gets the home page; with none, a successful login
    // changes nothing on screen.
    for (QWidget* parent = page->parentWidget(); parent != nullptr;
         parent = parent->parentWidget()) {
        if (auto* navigator = qobject_cast<ui::Navigator*>(parent)) {
            navigator->replaceTop(makeHomePage(result.userName));
            co_return;
        }
    }
}

} // namespace

LoginPage::LoginPage(services::AppServices& services, SessionControls& session,
                     HomeFactory makeHomePage)
    : m_services(services)
    , m_session(session)
    , m_makeHomePage(std::move(makeHomePage))
    , m_userName(new QLineEdit)
    , m_password(ui::makeMaskedField(QStringLiteral("passwordField")))
    , m_error(new QLabel)
    , m_notice(new QLabel)
    , m_loginButton(new QPushButton(QStringLiteral("Login"))) {
    setObjectName(QStringLiteral("loginPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(ui::makeAppBar(QStringLiteral("Login")));
    auto* body = new QVBoxLayout;
    body->setContentsMargins(24, 24, 24, 24);
    body->setSpacing(12);
    m_userName->setObjectName(QStringLiteral("usernameField"));
    m_error->setObjectName(QStringLiteral("loginError"));
    m_error->setStyleSheet(ui::theme::textColorStyle(ui::theme::dangerText));
    m_error->setVisible(false);
    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    auto* passwordButton = new QPushButton(QStringLiteral("Set or Change Account Password"));
    passwordButton->setObjectName(QStringLiteral("changePasswordButton"));
    passwordButton->setFlat(true);
    passwordButton->setStyleSheet(QStringLiteral("QPushButton { background: transparent; %1 }")
                                      .arg(ui::theme::textColorStyle(ui::theme::accentText)));
    m_notice->setObjectName(QStringLiteral("loginNotice"));
    m_notice->setWordWrap(true);
    m_notice->setStyleSheet(ui::theme::textColorStyle(ui::theme::warningText));
    m_notice->setVisible(false);
    body->addWidget(m_notice);
    body->addWidget(fieldLabel(QStringLiteral("Username")));
    body->addWidget(m_userName);
    body->addWidget(fieldLabel(QStringLiteral("Password")));
    body->addWidget(m_password);
    body->addWidget(m_error);
    body->addWidget(m_loginButton);
    body->addWidget(passwordButton);
    body->addStretch();
    layout->addLayout(body, 1);

    if (const auto account = m_services.accounts().storedUserName()) {
        m_userName->setText(*account);
    }
    connect(m_loginButton, &QPushButton::clicked, this, &LoginPage::login);
    connect(m_password, &QLineEdit::returnPressed, this, &LoginPage::login);
    connect(passwordButton, &QPushButton::clicked, this, &LoginPage::changePassword);
    // A return to the login screen requested while it shows is already done: left pending, it
    // would send the next successful login straight back here.
    connect(&m_session, &SessionControls::returnToLoginRequested, this, [this] {
        if (isVisible()) {
            static_cast<void>(m_session.takeReturnToLogin());
        }
    });
}

void LoginPage::showNotice(const QString& text) {
    m_notice->setText(text);
    m_notice->setVisible(!text.isEmpty());
}

QString LoginPage::notice() const {
    return m_notice->isVisible() ? m_notice->text() : QString();
}

QString LoginPage::errorMessage() const {
    return m_error->isVisible() ? m_error->text() : QString();
}

void LoginPage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Each time the page shows, the idle timer stops and any pending return-to-login request is
    // discarded as already done.
    m_session.cancelIdleTimer();
    static_cast<void>(m_session.takeReturnToLogin());
}

void LoginPage::login() {
    // Stays disabled until runLogin hears back, and runLogin re-enables it only while the page
    // still exists. Pressing Return in the password field calls this directly, whatever the
    // button's state.
    m_loginButton->setEnabled(false);
    runLogin(&m_services, this, m_userName->text(), m_password->text(), m_makeHomePage, m_error,
             m_loginButton);
}

void LoginPage::changePassword() {
    // The page goes as a QPointer, since the dialog's task runs on after this call returns.
    runPasswordChange(&m_services, this, m_error);
}

} // namespace selvarin::screens
