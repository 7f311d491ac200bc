/*
 * Builds the home screen inside a scroll area: an app bar with activity log and auto-logout
 * buttons, a logo and greeting, six main buttons with keyboard shortcuts, and buttons to reset app
 * data and return to login. Clicks open flows and dialogs or push new screens on the navigator,
 * and they are wired by finding buttons through their object names. An event filter on the whole
 * application turns pointer activity over this page into idle-timer resets. A return to login
 * comes from the confirm dialog or from a session request, which is checked both when signalled
 * and whenever the page is shown.
 */
#include "screens/home/HomePage.h"

#include "screens/common/SessionControls.h"
#include "screens/home/AutoLogoutDialog.h"

#include "engine/base/Console.h"
#include "screens/autoencryption/AutoEncryptionPage.h"
#include "screens/browser/EncryptedFilesPage.h"
#include "screens/flows/DecryptFilesFlow.h"
#include "screens/flows/EncryptFilesFlow.h"
#include "screens/hidden/HiddenFilesPage.h"
#include "screens/logs/ActivityLogDialog.h"
#include "screens/logs/LoginHistoryDialog.h"
#include "screens/reset/ResetAppDataDialog.h"
#include "services/AppServices.h"
#include "ui/AppBar.h"
#include "ui/Navigator.h"
#include "ui/dialogs/DialogAwaiter.h"
#include "ui/dialogs/OutsideClick.h"
#include "ui/dialogs/UserPrompts.h"
#include "ui/look/Icons.h"
#include "ui/look/Theme.h"

#include <QApplication>
#include <QCoroTask>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace selvarin::screens {

namespace {

// Loads the watched-folder configuration and prints what it found; an error derived from
// std::exception is only printed and does not leave the coroutine.
QCoro::Task<void> initializeAutoEncryption(services::AutoEncryptionService& service) {
    try {
        QCoro::Task<void> load = service.loadConfig();
        co_await std::move(load);
        printLine("Auto-encryption service initialized successfully");
        printLine("Loaded watched folders: [" +
                  service.folders().join(QStringLiteral(", ")).toStdString() + "]");
        printLine(std::string("Auto-encryption running: ") +
                  (service.isRunning() ? "true" : "false"));
    } catch (const std::exception& error) {
        printLine(std::string("Error initializing auto-encryption service: ") + error.what());
    }
}

// The dialog deletes itself on close; leave runs only on Accept and only if the page still exists.
QCoro::Task<void> askReturnToLogin(QPointer<HomePage> page, std::function<void()> leave) {
    auto* dialog = new QDialog(page);
    dialog->setObjectName(QStringLiteral("returnToLoginDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Return to Login"));
    auto* layout = new QVBoxLayout(dialog);
    auto* question =
        new QLabel(QStringLiteral("Are you sure you want to return to the login page?"));
    question->setAlignment(Qt::AlignCenter);
    layout->addWidget(question);
    layout->addWidget(new QLabel(QStringLiteral(
        "⟳ Background tasks (auto-encryption, file operations) will continue running")));
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    auto* confirm = new QPushButton(QStringLiteral("Return to Login"));
    confirm->setObjectName(QStringLiteral("confirmReturnButton"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addLayout(buttons);
    ui::rejectOnOutsideClick(dialog, page);
    if (co_await ui::openAndAwait(dialog) == QDialog::Accepted && page) {
        leave();
    }
}

} // namespace

HomePage::HomePage(const QString& userName, services::AppServices& services,
                   services::OpenedPlaintextFiles& openedFiles, services::ActivityLog& activityLog,
                   ui::Navigator* navigator, ui::MessageBar* messageBar, ui::UserPrompts& prompts,
                   SessionControls& session, LoginFactory makeLoginPage)
    : m_services(services)
    , m_openedFiles(openedFiles)
    , m_activityLog(activityLog)
    , m_navigator(navigator)
    , m_messageBar(messageBar)
    , m_prompts(prompts)
    , m_session(session)
    , m_makeLoginPage(std::move(makeLoginPage)) {
    setObjectName(QStringLiteral("homePage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    QWidget* bar = ui::makeAppBar(QStringLiteral("Home Page"));
    // Tool buttons are appended to the app bar's own layout, after whatever makeAppBar placed
    // there.
    auto* activity = new QToolButton;
    activity->setObjectName(QStringLiteral("activityLogAction"));
    activity->setIcon(
        QIcon(ui::drawScreenIcon(ui::ScreenIcon::history, ui::theme::primaryText, 48)));
    activity->setToolTip(QStringLiteral("Activity Log"));
    activity->setAccessibleName(QStringLiteral("Activity Log"));
    activity->setAutoRaise(true);
    bar->layout()->addWidget(activity);
    auto* settings = new QToolButton;
    settings->setObjectName(QStringLiteral("autoLogoutSettingsAction"));
    settings->setIcon(QIcon(ui::drawScreenIcon(ui::ScreenIcon::timer, ui::theme::primaryText, 48)));
    settings->setToolTip(QStringLiteral("Auto Logout Settings"));
    settings->setAccessibleName(QStringLiteral("Auto Logout Settings"));
    settings->setAutoRaise(true);
    bar->layout()->addWidget(settings);
    layout->addWidget(bar);

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("homeScrollArea"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* body = new QVBoxLayout(content);
    // Tight enough that everything fits the default 800 x 600 window without scrolling.
    body->setContentsMargins(24, 12, 24, 12);
    body->setSpacing(12);
    body->addStretch();
    auto* logo = new QLabel;
    logo->setObjectName(QStringLiteral("logo"));
    logo->setPixmap(ui::lockIcon().pixmap(150, 150));
    logo->setFixedSize(150, 150);
    body->addWidget(logo, 0, Qt::AlignHCenter);
    auto* greeting =
        new QLabel(QStringLiteral("<b>Welcome, %1!</b>").arg(userName.toHtmlEscaped()));
    greeting->setObjectName(QStringLiteral("greeting"));
    greeting->setAlignment(Qt::AlignCenter);
    body->addWidget(greeting);
    struct MainAction {
        const char* text;
        const char* name;
        QKeySequence keys;
    };
    // Each row becomes one line of two equal-width buttons, each given its label, object name and
    // shortcut; the object names are how the buttons are found again to connect below.
    const MainAction rows[3][2] = {
        {{"Encrypt File", "encryptFileButton", QKeySequence(Qt::CTRL | Qt::Key_E)},
         {"Decrypt File", "decryptFileButton", QKeySequence(Qt::CTRL | Qt::Key_D)}},
        {{"Login History", "loginHistoryButton", QKeySequence(Qt::CTRL | Qt::Key_L)},
         {"Hidden Files", "hiddenFilesButton", QKeySequence(Qt::CTRL | Qt::Key_H)}},
        {{"Encrypted Files", "encryptedFilesButton", QKeySequence(Qt::CTRL | Qt::Key_F)},
         {"Auto Encryption", "autoEncryptionButton", QKeySequence(Qt::CTRL | Qt::Key_U)}},
    };
    for (const auto& row : rows) {
        auto* line = new QHBoxLayout;
        line->setSpacing(12);
        for (const MainAction& action : row) {
            auto* button = new QPushButton(QString::fromUtf8(action.text));
            button->setObjectName(QString::fromLatin1(action.name));
            button->setFixedHeight(50);
            button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            addShortcut(button, action.keys);
            line->addWidget(button, 1);
        }
        body->addLayout(line);
    }
    auto* reset = new QPushButton(QStringLiteral("Reset App Data"));
    reset->setObjectName(QStringLiteral("resetAppDataButton"));
    reset->setMinimumSize(200, 50);
    reset->setStyleSheet(QStringLiteral("QPushButton { background: %1; }")
                             .arg(ui::theme::dangerButtonBackground.name()));
    body->addWidget(reset, 0, Qt::AlignHCenter);
    auto* back = new QPushButton(QStringLiteral("Return to Login"));
    back->setObjectName(QStringLiteral("returnToLoginButton"));
    back->setMinimumSize(200, 50);
    body->addWidget(back, 0, Qt::AlignHCenter);
    body->addStretch();
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    connect(activity, &QToolButton::clicked, this,
            [this] { ActivityLogDialog::showLog(m_navigator, m_messageBar, m_activityLog); });
    // Found by object name from the table; a name that does not match leaves the click
    // unconnected.
    connect(findChild<QPushButton*>(QStringLiteral("loginHistoryButton")), &QPushButton::clicked,
            this, [this] {
                LoginHistoryDialog::view(m_services.pools().records(), m_navigator, m_messageBar);
            });
    // Connects the button with that object name to action, so each name passed here must match the
    // table above.
    const auto onClick = [this](const char* name, auto action) {
        connect(findChild<QPushButton*>(QString::fromLatin1(name)), &QPushButton::clicked, this,
                action);
    };
    // The flows are not awaited: the buttons stay usable while they run.
    onClick("encryptFileButton",
            [this] { encryptSelectedFiles(m_services, m_activityLog, m_prompts, this); });
    onClick("decryptFileButton",
            [this] { decryptSelectedFiles(m_services, m_activityLog, m_prompts, this); });
    onClick("hiddenFilesButton", [this] {
        // Each click builds a new screen and pushes it on the navigator.
        m_navigator->push(new HiddenFilesPage(m_services, m_navigator, m_messageBar, m_prompts));
    });
    onClick("encryptedFilesButton", [this] {
        m_navigator->push(
            new EncryptedFilesPage(m_services, m_openedFiles, m_navigator, m_prompts));
    });
    onClick("autoEncryptionButton", [this] {
        m_navigator->push(new AutoEncryptionPage(m_services, m_navigator, m_messageBar, m_prompts));
    });
    // The returned task is discarded; the coroutine itself checks after each await whether the
    // page survived.
    connect(reset, &QPushButton::clicked, this, [this] { static_cast<void>(resetAppData()); });
    connect(settings, &QToolButton::clicked, this,
            [this] { openAutoLogoutSettings(this, m_messageBar, m_session); });
    connect(back, &QPushButton::clicked, this, &HomePage::confirmReturnToLogin);
    // A session request that arrives while the page is hidden is checked again from showEvent.
    connect(&m_session, &SessionControls::returnToLoginRequested, this,
            &HomePage::checkReturnToLogin);

    // Mouse tracking lets moves over the page arrive without a button held; the application-wide
    // filter sees events for every child widget and is removed in the destructor.
    setMouseTracking(true);
    qApp->installEventFilter(this);
    printLine("HomePage initialized - setting up auto logout timer");
    m_session.resetIdleTimer();
    // Not awaited, so the page finishes building while the configuration loads.
    initializeAutoEncryption(m_services.autoEncryption());
}

void HomePage::addShortcut(QAbstractButton* button, const QKeySequence& keys) {
    // For example "Encrypt File (Ctrl+E)", in the platform's native key notation.
    button->setToolTip(
        QStringLiteral("%1 (%2)").arg(button->text(), keys.toString(QKeySequence::NativeText)));
    // Anywhere in the window, but only while this screen is the one shown and no dialog is open
    // over it.
    auto* shortcut = new QShortcut(keys, this);
    shortcut->setContext(Qt::WindowShortcut);
    // The button is the connection's context, so the shortcut stops acting once the button is
    // destroyed.
    connect(shortcut, &QShortcut::activated, button, [this, button] {
        if (isVisible() && m_navigator->openDialogs() == 0) {
            button->click();
        }
    });
}

HomePage::~HomePage() {
    qApp->removeEventFilter(this);
}

bool HomePage::eventFilter(QObject* watched, QEvent* event) {
    // Only pointer activity over this screen itself counts, not over dialogs or other screens.
    const QEvent::Type type = event->type();
    if (type == QEvent::MouseButtonPress || type == QEvent::MouseMove ||
        type == QEvent::HoverMove) {
        auto* widget = qobject_cast<QWidget*>(watched);
        // isAncestorOf is true only within the same window, so dialogs opened over the page are
        // not descendants and activity in them does not reset the timer.
        if (widget != nullptr && (widget == this || isAncestorOf(widget)) && isVisible()) {
            if (type == QEvent::MouseButtonPress) {
                printLine("User activity detected: pointer down");
            }
            m_session.resetIdleTimer();
        }
    }
    // The event is always passed on and never consumed.
    return QWidget::eventFilter(watched, event);
}

void HomePage::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Deferred to the event loop, so a pending return is taken only after the show has finished.
    QTimer::singleShot(0, this, &HomePage::checkReturnToLogin);
}

void HomePage::checkReturnToLogin() {
    // The session is asked only while this page is visible; on a yes the navigator is reset to a
    // fresh login page from the factory.
    if (isVisible() && m_session.takeReturnToLogin()) {
        m_navigator->resetTo(m_makeLoginPage());
    }
}

void HomePage::confirmReturnToLogin() {
    // The navigator and factory are copied into the callback, so it does not read them through
    // this.
    askReturnToLogin(
        this, [navigator = m_navigator, make = m_makeLoginPage] { navigator->resetTo(make()); });
}

QCoro::Task<void> HomePage::resetAppData() {
    const QPointer<HomePage> self(this);
    QCoro::Task<bool> resetting = ResetAppDataDialog::run(m_services, m_navigator, m_messageBar);
    const bool reset = co_await std::move(resetting);
    // A cancelled or failed reset, or a page destroyed meanwhile, ends here without the restart
    // question.
    if (!self || !reset) {
        co_return;
    }
    QCoro::Task<bool> asking = m_prompts.askYesNo(
        QStringLiteral("Restart Selvarin?"),
        QStringLiteral("The app data was reset. Restart the app now to set it up again?"),
        QStringLiteral("Restart Now"), QStringLiteral("Later"));
    const bool restart = co_await std::move(asking);
    if (self && restart) {
        m_session.restartProgram();
    }
}

} // namespace selvarin::screens
