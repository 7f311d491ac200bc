#include "MainWindow.h"

#include "SystemTray.h"

#include "engine/base/Console.h"
#include "engine/base/EngineError.h"
#include "services/settings/SettingsService.h"
#include "ui/MessageBar.h"
#include "ui/Navigator.h"
#include "ui/dialogs/OutsideClick.h"
#include "ui/dialogs/WidgetPrompts.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>

#include <cmath>

namespace selvarin::app {

// Builds the one window around the navigator, with the message bar and the prompts placed on it.
// The size starts from the settings, and every resize is written back. Closing never closes the
// window: closeEvent either hides it to the tray and marks a notice as pending, or minimizes it
// when there is no tray. showEvent shows that notice once the window comes back. Ctrl+Q becomes
// quitRequested only while the navigator counts no open dialogs. The initializers depend on the
// header's member order, since the message bar and prompts are handed the navigator.
MainWindow::MainWindow(services::SettingsService& settings, SystemTray* tray)
    : m_settings(settings)
    , m_tray(tray)
    , m_navigator(new ui::Navigator(this))
    , m_messageBar(new ui::MessageBar(m_navigator))
    , m_prompts(std::make_unique<ui::WidgetPrompts>(m_navigator, m_messageBar)) {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Selvarin"));
    setCentralWidget(m_navigator);
    setMinimumSize(400, 400);
    // Behind an open dialog the window's keys do nothing.
    auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
    connect(quit, &QShortcut::activated, this, [this] {
        if (m_navigator->openDialogs() == 0) {
            emit quitRequested();
        }
    });

    const services::SettingsService::WindowSize size = m_settings.windowSize();
    // The stored size is in doubles and is rounded to the nearest pixel, so a width of 800.6
    // becomes 801.
    resize(static_cast<int>(std::lround(size.width)), static_cast<int>(std::lround(size.height)));
    // With no primary screen the window keeps whatever position the system gives it.
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

MainWindow::~MainWindow() = default;

ui::UserPrompts& MainWindow::prompts() const noexcept {
    return *m_prompts;
}

void MainWindow::restore() {
    if (isMinimized()) {
        showNormal();
    } else {
        show();
    }
    raise();
    activateWindow();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The event is ignored before anything else, so the window stays open even when the tray calls
    // below throw.
    event->ignore();
    try {
        if (!m_tray->available()) {
            // Without a tray a hidden window could not be found again.
            showMinimized();
            return;
        }
        hide();
        m_noticePending = true;
        m_tray->useRestoreMenu();
    } catch (const std::exception& error) {
        printLine(std::string("Error in onWindowClose: ") + error.what());
    }
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // std::exchange reads and clears the flag at once, so the notice appears on the first show
    // after a hide and not on later ones.
    if (std::exchange(m_noticePending, false)) {
        showMinimizedNotice();
    }
}

namespace {

// Where the tray icon is to be found, in the words of the desktop the program runs on.
QString minimizedHint() {
#ifdef Q_OS_LINUX
    return QStringLiteral("Look for the lock icon in the status area of your desktop's panel.");
#else
    return QStringLiteral("Look for the lock icon in the hidden icons section of your taskbar.");
#endif
}

} // namespace

void MainWindow::showMinimizedNotice() {
    auto* notice = new QMessageBox(
        QMessageBox::Information, QStringLiteral("App Minimized"),
        QStringLiteral("The app is still running in the system tray.\n") + minimizedHint(),
        QMessageBox::Ok, m_navigator);
    notice->setObjectName(QStringLiteral("appMinimizedNotice"));
    // The box deletes itself once closed, so repeated hide and show cycles do not pile up notices.
    notice->setAttribute(Qt::WA_DeleteOnClose);
    ui::rejectOnOutsideClick(notice);
    m_navigator->track(notice);
    notice->show();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    const double width = event->size().width();
    const double height = event->size().height();
    try {
        // Each resize event is saved, not just the final one. A failed save is only logged, and
        // the window keeps its new size.
        m_settings.setWindowSize({width, height});
        printLine("Window resized to: " + decimalText(width) + " x " + decimalText(height));
    } catch (const engine::EngineError& error) {
        printLine("Error saving window size: " + error.text());
    }
}

} // namespace selvarin::app
