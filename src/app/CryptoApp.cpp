/*
 * Builds the application root: it owns the opened-file list, the activity log, the session
 * controls, the tray and the main window, shows the agreement or login screen first, and wires
 * tray, window and session signals to window actions and to quit. Every way back to login builds a
 * fresh LoginPage through makeLoginPage, whose HomePage factory closes over the same shared
 * objects. quit is guarded by m_quitting; it asks first while batches run, stops watching, removes
 * handed-out plaintext and exits through the replaceable exit function.
 */
#include "CryptoApp.h"

#include "AppSessionControls.h"
#include "MainWindow.h"
#include "SystemTray.h"

#include "engine/base/Console.h"
#include "screens/entry/AgreementPage.h"
#include "screens/entry/LoginPage.h"
#include "screens/home/HomePage.h"
#include "services/AppServices.h"
#include "services/files/LeftoverPlaintext.h"
#include "services/files/OpenedPlaintextFiles.h"
#include "services/logs/ActivityLog.h"
#include "ui/MessageBar.h"
#include "ui/Navigator.h"
#include "ui/dialogs/UserPrompts.h"

#include <QCoreApplication>
#include <QPointer>
#include <QProcess>

namespace selvarin::app {

// Members are built in declaration order, so the tray exists before the window that is given its
// pointer.
CryptoApp::CryptoApp(services::AppServices& services, bool setupComplete, bool startedAtLogon)
    : m_services(services)
    , m_openedFiles(std::make_unique<services::OpenedPlaintextFiles>())
    , m_activityLog(std::make_unique<services::ActivityLog>())
    , m_session(std::make_unique<AppSessionControls>(services.settings()))
    , m_tray(std::make_unique<SystemTray>())
    , m_window(std::make_unique<MainWindow>(services.settings(), m_tray.get())) {
    ui::Navigator* navigator = m_window->navigator();
    // When setup is done, login comes first; otherwise the agreement screen gets a factory to show
    // the login page afterwards.
    if (setupComplete) {
        navigator->push(makeLoginPage());
    } else {
        navigator->push(new screens::AgreementChecker(
            services.settings(), navigator, m_window->messageBar(),
            [this] { return static_cast<QWidget*>(makeLoginPage()); }));
    }

    connect(m_tray.get(), &SystemTray::showRequested, m_window.get(), &MainWindow::restore);
    connect(m_tray.get(), &SystemTray::hideRequested, m_window.get(), &QWidget::hide);
    connect(m_tray.get(), &SystemTray::returnToLoginRequested, this, [this] {
        // Only sets the state's flag and brings the window back; the flag waits there until
        // takeReturnToLogin takes it.
        m_session->state().setReturnToLogin();
        m_window->restore();
    });
    // A file left plain by folder watching must not go unnoticed while the window is hidden.
    connect(&services.autoEncryption(), &services::AutoEncryptionService::encryptionFailed, this,
            [this](const QString& path, const QString& error) {
                // A tray notification is sent only while the window is hidden.
                if (!m_window->isVisible()) {
                    m_tray->notifyWatchFailure(path, error);
                }
            });
    // The quit task is discarded: the coroutine runs on by itself and finishes through m_exit or
    // QCoreApplication::exit.
    connect(m_tray.get(), &SystemTray::quitRequested, this, [this] { static_cast<void>(quit()); });
    connect(m_window.get(), &MainWindow::quitRequested, this,
            [this] { static_cast<void>(quit()); });
    connect(m_session.get(), &AppSessionControls::restartRequested, this, [this] {
        // The new process waits for this one to let go of its instance socket.
        if (QProcess::startDetached(QCoreApplication::applicationFilePath(),
                                    {QStringLiteral("--restarted")})) {
            static_cast<void>(quit());
        } else {
            m_window->messageBar()->showMessage(QStringLiteral("Could not restart the app"),
                                                ui::MessageTone::error);
        }
    });
    // The limit is loaded before any screen can arm the timer, and the expiry action is set once
    // here.
    m_session->loadSettings();
    services::removeLeftoverPlaintext();
    // On expiry, every screen is replaced by a new login page carrying the notice, and the message
    // bar shows the same text.
    m_session->onExpiry([this] {
        const QString why = QStringLiteral("Auto logged out due to inactivity");
        screens::LoginPage* login = makeLoginPage();
        login->showNotice(why);
        m_window->navigator()->resetTo(login);
        m_window->messageBar()->showMessage(why);
    });

    // A normal start shows and raises the window; a start at logon stays hidden when a tray
    // exists, and is minimized otherwise.
    if (!startedAtLogon) {
        m_window->show();
        m_window->raise();
        m_window->activateWindow();
    } else if (m_tray->available()) {
        printLine("App started at startup - window hidden");
    } else {
        // Without a tray a hidden window could not be found again.
        m_window->showMinimized();
        printLine("App started at startup - window minimized (no system tray)");
    }
}

CryptoApp::~CryptoApp() = default;

QCoro::Task<void> CryptoApp::quit() {
    // A second quit request while one is under way returns at once.
    if (m_quitting) {
        co_return;
    }
    m_quitting = true;
    // The object may be destroyed during a co_await; self becomes null then, and the code returns
    // before using members again.
    const QPointer<CryptoApp> self(this);
    if (m_services.runningFileBatches().count() > 0) {
        // The window is restored so the question is visible even when the app sits in the tray.
        m_window->restore();
        QCoro::Task<bool> asking = m_window->prompts().askYesNo(
            QStringLiteral("Quit Selvarin?"),
            QStringLiteral("Files are still being encrypted or decrypted. Quitting stops them; "
                           "the files not yet finished stay as they were."),
            QStringLiteral("Quit"), QStringLiteral("Keep Running"));
        const bool confirmed = co_await std::move(asking);
        if (!self) {
            co_return;
        }
        if (!confirmed) {
            // Declining clears the flag, so a later quit asks again.
            m_quitting = false;
            co_return;
        }
    }
    printLine("Quitting");
    m_window->navigator()->closeDialogs();
    // The stored state still says watching: the next login resumes it, as after a restart.
    QCoro::Task<void> stopping = m_services.autoEncryption().shutdown();
    co_await std::move(stopping);
    m_openedFiles->removeAll();
    if (!self) {
        co_return;
    }
    // m_exit, when set, replaces the real exit; otherwise the event loop ends with status 0.
    if (m_exit) {
        m_exit(0);
    } else {
        QCoreApplication::exit(0);
    }
}

// Each call builds a new page; its HomePage factory in turn hands back makeLoginPage, so logging
// out from home goes through here again.
screens::LoginPage* CryptoApp::makeLoginPage() {
    return new screens::LoginPage(
        m_services, *m_session, [this](const QString& userName) -> QWidget* {
            return new screens::HomePage(userName, m_services, *m_openedFiles, *m_activityLog,
                                         m_window->navigator(), m_window->messageBar(),
                                         m_window->prompts(), *m_session,
                                         [this] { return static_cast<QWidget*>(makeLoginPage()); });
        });
}

void CryptoApp::returnToLogin() {
    // resetTo replaces the whole screen stack with the new login page.
    m_window->navigator()->resetTo(makeLoginPage());
}

} // namespace selvarin::app
