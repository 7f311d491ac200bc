/*
 * Exercises the desktop shell through its real widgets: the main window's remembered size and
 * close behaviour, the tray menu and tooltip, the agreement gate that hands over to a login page,
 * and the single-instance lock. Each test gets a fresh temporary folder holding a preferences
 * file, wrapped by a SettingsService, so values one window writes can be read back by the next
 * window or checked directly in the store. Effects that land after an event are awaited with
 * eventually() on a condition instead of being checked at once. Tests that need a system tray, or
 * need its absence, skip themselves depending on the display.
 */
#include "app/MainWindow.h"
#include "app/SingleInstance.h"
#include "app/SystemTray.h"
#include "screens/entry/AgreementPage.h"
#include "services/settings/SettingsService.h"

#include "records/PreferenceKeys.h"
#include "records/PreferencesStore.h"
#include "support/Eventually.h"
#include "support/PageHost.h"
#include "support/TestFiles.h"
#include "ui/MessageBar.h"
#include "ui/Navigator.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

using namespace selvarin::app;
using namespace selvarin::screens;
using namespace selvarin::services;
using namespace selvarin::testing;
using selvarin::records::PreferencesStore;
namespace keys = selvarin::records::keys;

namespace {

// Members are built in declaration order, so dir exists before store names a file inside it, and
// store exists before settings is given it.
class Shell : public ::testing::Test {
protected:
    TempDir dir;
    PreferencesStore store{QString::fromStdString(dir.file("prefs.ini"))};
    selvarin::services::SettingsService settings{store};
};

// Stands in for the login screen, which the gate hands over to.
QWidget* loginStandIn() {
    // Tests find this page by its object name, through findChild or the navigator's top page, so
    // the name must stay in step with those checks.
    auto* page = new QLabel(QStringLiteral("login"));
    page->setObjectName(QStringLiteral("loginStandIn"));
    return page;
}

} // namespace

// A fresh store gives 800x600 with a 400x400 minimum, so resizing to 300x200 is clamped to
// 400x400.
TEST_F(Shell, WindowSizeIsRememberedWithDefaultsAndAMinimum) {
    SystemTray tray;
    {
        MainWindow window(settings, &tray);
        EXPECT_EQ(window.size(), QSize(800, 600));
        EXPECT_EQ(window.minimumSize(), QSize(400, 400));
        EXPECT_EQ(window.windowTitle(), "Selvarin");
        window.show();
        window.resize(300, 200);
        EXPECT_EQ(window.size(), QSize(400, 400));
        window.resize(1000, 700);
        // Saving the new size is awaited, not checked at once; the height is checked only after
        // the width has arrived.
        ASSERT_TRUE(eventually([&] { return store.getDouble(keys::windowWidth) == 1000.0; }));
        EXPECT_EQ(store.getDouble(keys::windowHeight), 700.0);
    }
    // The first window is destroyed when its block ends, so this second window can only get
    // 1000x700 from what the first one stored.
    MainWindow again(settings, &tray);
    EXPECT_EQ(again.size(), QSize(1000, 700));
}

// Without a tray, closing must leave the window reachable: it is minimized but still visible, no
// tray notice opens, and restore() brings it back.
TEST_F(Shell, WithoutATrayClosingMinimizesInsteadOfHiding) {
    SystemTray tray;
    if (tray.available()) {
        GTEST_SKIP() << "this display has a system tray";
    }
    MainWindow window(settings, &tray);
    window.show();
    window.close();
    ASSERT_TRUE(eventually([&] { return window.isMinimized(); }));
    EXPECT_TRUE(window.isVisible()) << "a hidden window could not be found again";
    EXPECT_EQ(window.navigator()->openDialogs(), 0) << "no tray notice without a tray";
    window.restore();
    ASSERT_TRUE(eventually([&] { return !window.isMinimized(); }));
}

TEST_F(Shell, TrayMenusAndTooltips) {
    // The static check runs before any tray is built, so a display without a tray skips the test.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        GTEST_SKIP() << "no system tray on this display (run under Xvfb with trayer to check it)";
    }
    SystemTray tray;
    ASSERT_TRUE(tray.available());
    // Separators become "---" so the whole menu, order included, can be compared as one list.
    const auto texts = [&] {
        QStringList items;
        for (const QAction* action : tray.menu()->actions()) {
            items << (action->isSeparator() ? QStringLiteral("---") : action->text());
        }
        return items;
    };
    EXPECT_EQ(texts(), (QStringList{"Show App", "Hide App", "---", "Return to Login", "---",
                                    "Quit Selvarin"}));
    EXPECT_EQ(tray.icon()->toolTip(), "Selvarin is running");
    MainWindow window(settings, &tray);
    window.show();
    window.close();
    // Once the window is closed into the tray, the show and hide items merge into one open item
    // and the tooltip changes.
    ASSERT_TRUE(eventually([&] { return !window.isVisible(); }));
    EXPECT_EQ(texts(),
              (QStringList{"Open Selvarin", "---", "Return to Login", "---", "Quit Selvarin"}));
    EXPECT_EQ(tray.icon()->toolTip(), "Selvarin (Click to restore)");
    // The notice is not opened while the window is hidden; it appears as a child message box only
    // after restore().
    EXPECT_EQ(window.navigator()->openDialogs(), 0) << "the notice waits for the window";
    window.restore();
    ASSERT_TRUE(
        eventually([&] { return window.findChild<QWidget*>("appMinimizedNotice") != nullptr; }));
    EXPECT_EQ(window.findChild<QMessageBox*>("appMinimizedNotice")->text(),
              "The app is still running in the system tray.\nLook for the lock icon in the "
              "status area of your desktop's panel.")
        << "no taskbar on this desktop";
}

// The gate first shows a loading label, and the agree button appears later, so the test waits for
// the button before reading the agreement text and both addresses.
TEST_F(Shell, FirstStartShowsTheAgreementThenTheLoginScreen) {
    SystemTray tray;
    MainWindow window(settings, &tray);
    window.show();
    auto* checker =
        new AgreementChecker(settings, window.navigator(), window.messageBar(), loginStandIn);
    window.navigator()->push(checker);
    EXPECT_TRUE(checker->findChild<QLabel*>("loadingText")->isVisible());
    QPushButton* agree = nullptr;
    ASSERT_TRUE(eventually(
        [&] { return (agree = checker->findChild<QPushButton*>("agreeButton")) != nullptr; }));
    const QString text = checker->findChild<QLabel*>("agreementText")->text();
    EXPECT_TRUE(
        text.contains("Please read the following documents carefully before using Selvarin:"));
    EXPECT_TRUE(text.contains(AgreementPage::termsAddress()));
    EXPECT_TRUE(AgreementPage::termsAddress().startsWith("https://"));
    EXPECT_TRUE(AgreementPage::termsAddress().endsWith("/term-of-use/"));
    EXPECT_TRUE(AgreementPage::privacyAddress().endsWith("/privacy-policy/"));

    clickThroughWindow(agree);
    EXPECT_EQ(window.navigator()->top()->objectName(), "loginStandIn");
    EXPECT_EQ(window.navigator()->depth(), 1) << "no way back to the gate";
    EXPECT_EQ(store.getBool(keys::agreed), true);
    EXPECT_EQ(store.getBool(keys::hasCompletedSetup), true);

    // Accepted before: the login screen at once, in place.
    auto* again =
        new AgreementChecker(settings, window.navigator(), window.messageBar(), loginStandIn);
    window.navigator()->push(again);
    // With the agreement already stored, the login page appears inside the gate itself and the
    // agree button is never built.
    ASSERT_TRUE(eventually([&] { return again->findChild<QWidget*>("loginStandIn") != nullptr; }));
    EXPECT_EQ(again->findChild<QPushButton*>("agreeButton"), nullptr);
}

TEST_F(Shell, AFailedAgreementSaveStaysAndSaysSo) {
    // A plain file named blocker makes blocker/prefs.ini impossible to create, so saving the
    // agreement fails, the page stays on top and the message bar shows the error.
    writeFile(dir.file("blocker"), std::string("a file where a folder should be"));
    PreferencesStore blocked(QString::fromStdString(dir.file("blocker/prefs.ini")));
    SystemTray tray;
    selvarin::services::SettingsService blockedSettings(blocked);
    MainWindow window(blockedSettings, &tray);
    window.show();
    auto* page =
        new AgreementPage(blockedSettings, window.navigator(), window.messageBar(), loginStandIn);
    window.navigator()->push(page);
    clickThroughWindow(page->findChild<QPushButton*>("agreeButton"));
    EXPECT_EQ(window.messageBar()->text(), "Error saving agreement. Please try again.");
    EXPECT_EQ(window.navigator()->top(), page);
}

// Both instances use one name: the first claims the lock, its socket denies read and write to
// other users, and the second claim fails and instead raises activationRequested on the first,
// exactly once.
TEST_F(Shell, ALaterStartShowsTheRunningOneInsteadOfRunningTwice) {
    SingleInstance first(QStringLiteral("selvarin-instance-test"));
    int shown = 0;
    QObject::connect(&first, &SingleInstance::activationRequested, [&] { ++shown; });
    ASSERT_TRUE(first.claim());
    const QFileInfo socket(first.socketPath());
    EXPECT_EQ(socket.permissions() & (QFile::ReadOther | QFile::WriteOther), 0)
        << "other users cannot reach it";

    SingleInstance second(QStringLiteral("selvarin-instance-test"));
    EXPECT_FALSE(second.claim());
    ASSERT_TRUE(eventually([&] { return shown == 1; }));
}

TEST_F(Shell, AStaleSocketDoesNotKeepTheProgramFromStarting) {
    // The optional carries the path out of the scope in which the unclaimed instance is destroyed.
    std::optional<QString> path;
    {
        SingleInstance gone(QStringLiteral("selvarin-instance-stale"));
        path = gone.socketPath();
    }
    QFile stale(*path);
    // A plain file is left at the socket path, and a new instance must still claim it.
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly)); // a leftover file where the socket was
    stale.close();
    SingleInstance next(QStringLiteral("selvarin-instance-stale"));
    EXPECT_TRUE(next.claim());
}
