#include "SystemTray.h"

#include "ui/look/Icons.h"

#include "engine/base/Console.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

namespace selvarin::app {

// Creates the tray icon when the desktop has a tray and otherwise retries every ten seconds until
// one appears. The context menu is rebuilt whole whenever its form changes: the normal form shows
// and hides the window, while the restore form chosen by useRestoreMenu only opens it.
// m_restoreForm outlives a missing tray, so an icon made later already has the restore menu and
// tooltip. Clicks and menu actions only emit signals for the owner to act on.
SystemTray::SystemTray(QObject* parent)
    : QObject(parent) {
    printLine("Initializing system tray...");
    tryToCreate();
    if (!available()) {
        printLine("Failed to initialize system tray: no system tray is available; closing the "
                  "window will minimize it");
        // The retry timer exists only when the first attempt failed, and tryToCreate stops it once
        // an icon is made.
        m_retry = std::make_unique<QTimer>();
        m_retry->setInterval(10'000);
        connect(m_retry.get(), &QTimer::timeout, this, &SystemTray::tryToCreate);
        m_retry->start();
    }
}

SystemTray::~SystemTray() = default;

void SystemTray::tryToCreate() {
    // This guard stops a second icon from being made and skips ticks while the system still
    // reports no tray.
    if (available() || !QSystemTrayIcon::isSystemTrayAvailable()) {
        return;
    }
    if (m_retry) {
        m_retry->stop();
    }
    m_icon = std::make_unique<QSystemTrayIcon>(ui::lockIcon());
    m_icon->setToolTip(m_restoreForm ? QStringLiteral("Selvarin (Click to restore)")
                                     : QStringLiteral("Selvarin is running"));
    printLine("System tray initialized successfully");
    buildMenu(m_restoreForm);
    connect(m_icon.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::Trigger) {
                    printLine("System tray clicked - showing window");
                    emit showRequested();
                } else if (reason == QSystemTrayIcon::Context) {
                    printLine("System tray right-clicked - showing menu");
                }
            });
    printLine("System tray event handler registered successfully");
    m_icon->show();
    printLine("System tray initialized successfully");
}

void SystemTray::buildMenu(bool restoreForm) {
    // The new menu is attached to the icon before the move below destroys the old one, so the icon
    // never holds a deleted menu.
    auto menu = std::make_unique<QMenu>();
    if (restoreForm) {
        connect(menu->addAction(QStringLiteral("Open Selvarin")), &QAction::triggered, this,
                &SystemTray::showRequested);
    } else {
        connect(menu->addAction(QStringLiteral("Show App")), &QAction::triggered, this,
                &SystemTray::showRequested);
        connect(menu->addAction(QStringLiteral("Hide App")), &QAction::triggered, this,
                &SystemTray::hideRequested);
    }
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Return to Login")), &QAction::triggered, this,
            &SystemTray::returnToLoginRequested);
    menu->addSeparator();
    connect(menu->addAction(QStringLiteral("Quit Selvarin")), &QAction::triggered, this,
            &SystemTray::quitRequested);
    if (m_icon) {
        m_icon->setContextMenu(menu.get());
    }
    m_menu = std::move(menu);
}

void SystemTray::useRestoreMenu() {
    m_restoreForm = true;
    // Without a tray only the flag changes; tryToCreate reads it if an icon appears later.
    if (!m_icon) {
        return;
    }
    buildMenu(true);
    m_icon->setToolTip(QStringLiteral("Selvarin (Click to restore)"));
}

void SystemTray::notifyWatchFailure(const QString& path, const QString& error) {
    // With no icon the message is dropped.
    if (m_icon) {
        m_icon->showMessage(QStringLiteral("Auto encryption failed"),
                            QStringLiteral("%1 was not encrypted: %2").arg(path, error),
                            QSystemTrayIcon::Warning);
    }
}

} // namespace selvarin::app
