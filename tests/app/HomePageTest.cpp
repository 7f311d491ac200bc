// The home screen as a whole: its layout, and the login history and the reset of application
// data across real logins and a fresh start.
#include "app/AppSessionControls.h"
#include "app/CryptoApp.h"
#include "app/MainWindow.h"
#include "services/files/OpenedPlaintextFiles.h"
#include "services/logs/ActivityLog.h"

#include "records/AppPaths.h"
#include "records/PreferenceKeys.h"
#include "records/PreferencesStore.h"
#include "records/RecordPassphrases.h"
#include "records/SealedRecord.h"
#include "screens/home/HomePage.h"
#include "services/accounts/AccountService.h"
#include "support/PageHost.h"
#include "support/TaskRunner.h"
#include "support/TestFiles.h"
#include "support/TestServices.h"
#include "ui/MessageBar.h"
#include "ui/Navigator.h"
#include "ui/dialogs/WidgetPrompts.h"

#include <nlohmann/json.hpp>

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <string_view>

using namespace selvarin::app;
using namespace selvarin::testing;
using selvarin::records::AppPaths;
using selvarin::records::PreferencesStore;
using selvarin::services::AccountService;
namespace ui = selvarin::ui;
namespace keys = selvarin::records::keys;

namespace {

// Searches the whole window by object name and keeps polling until that page is both present and
// visible. It returns null if eventually gives up, so callers can ASSERT instead of crashing.
QWidget* waitForPage(CryptoApp& app, const QString& name) {
    QWidget* found = nullptr;
    const bool shown = eventually([&] {
        found = app.window().findChild<QWidget*>(name);
        return found != nullptr && found->isVisible();
    });
    return shown ? found : nullptr;
}

// Returns null if the login page never shows. Otherwise it returns the home page, or null if the
// login does not lead there.
QWidget* logIn(CryptoApp& app, const QString& userName, const QString& password) {
    QWidget* login = waitForPage(app, "loginPage");
    if (login == nullptr) {
        return nullptr;
    }
    login->findChild<QLineEdit*>("usernameField")->setText(userName);
    login->findChild<QLineEdit*>("passwordField")->setText(password);
    clickThroughWindow(login->findChild<QPushButton*>("loginButton"));
    return waitForPage(app, "homePage");
}

// ASSERT in a void helper returns only from the helper. The calling test then goes on, but the
// test is already marked failed.
void click(QWidget* root, const char* name) {
    auto* button = root->findChild<QAbstractButton*>(name);
    ASSERT_NE(button, nullptr) << name;
    clickThroughWindow(button);
}

// Returns an empty list when the dialog never appears, so the comparison fails with a readable
// diff instead of a null dereference.
QStringList historyRows() {
    QDialog* dialog = waitForDialog("loginHistoryDialog");
    if (dialog == nullptr) {
        return {};
    }
    QStringList rows;
    auto* list = dialog->findChild<QListWidget*>("loginHistoryList");
    for (int i = 0; i < list->count(); ++i) {
        // Only the first line of each row's text is kept, so the rows compare as "User: alice"
        // whatever else each entry shows below it.
        rows << list->item(i)->text().section('\n', 0, 0);
    }
    // The dialog is closed so the next click on the home screen is not blocked behind it.
    click(dialog, "closeButton");
    return rows;
}

// Each test gets its own temporary folder and services. The login history and users files live at
// fixed AppPaths locations outside that folder, so they are removed before and after each test to
// keep tests independent.
class Home : public ::testing::Test {
protected:
    TempDir dir;
    // Members are built in declaration order, so dir already exists when env asks it for the
    // preferences path.
    TestServices env{dir.file("prefs.ini")};
    void SetUp() override {
        // Alice is then made through the account service, while carol exists only as an entry in
        // the sealed users file.
        QFile::remove(AppPaths::loginHistoryFile());
        QFile::remove(AppPaths::usersFile());
        (void)finish(env.services.accounts().changeAccountPassword({}, "secret1", "secret1", false,
                                                                   "alice"));
        // Carol is known only to the users file.
        selvarin::records::Json users = selvarin::records::Json::object();
        // The users file stores carol's password hash, not the password itself, under the
        // users-file passphrase.
        users["carol"] = AccountService::hashPassword("carolpw").toStdString();
        selvarin::records::SealedRecord::sealIntoFile(AppPaths::usersFile(), users,
                                                      selvarin::records::passphrases::usersFile);
    }
    void TearDown() override {
        QFile::remove(AppPaths::loginHistoryFile());
        QFile::remove(AppPaths::usersFile());
    }
};

} // namespace

// Checks the home screen's layout: two app bar actions, a 150-pixel logo, three rows of paired
// buttons and the two wide bottom buttons. It also checks that the activity log opens and closes,
// and that dismissing the return-to-login question by clicking beside it keeps the session.
TEST_F(Home, LayoutOfTheHub) {
    CryptoApp app(env.services, true, false);
    QWidget* home = logIn(app, "alice", "secret1");
    ASSERT_NE(home, nullptr);
    const auto actions = home->findChild<QWidget*>("appBar")->findChildren<QToolButton*>();
    // Exactly two tool buttons sit in the app bar, with the activity log first.
    ASSERT_EQ(actions.size(), 2);
    EXPECT_EQ(actions[0]->objectName(), "activityLogAction");
    EXPECT_EQ(actions[0]->toolTip(), "Activity Log");
    EXPECT_EQ(actions[1]->toolTip(), "Auto Logout Settings");
    auto* logo = home->findChild<QLabel*>("logo");
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(logo->pixmap().size(), QSize(150, 150));
    // The table has three rows of two buttons, and each button is given as its object name and its
    // label.
    const char* rows[3][2][2] = {
        {{"encryptFileButton", "Encrypt File"}, {"decryptFileButton", "Decrypt File"}},
        {{"loginHistoryButton", "Login History"}, {"hiddenFilesButton", "Hidden Files"}},
        {{"encryptedFilesButton", "Encrypted Files"}, {"autoEncryptionButton", "Auto Encryption"}},
    };
    for (const auto& row : rows) {
        auto* left = home->findChild<QPushButton*>(row[0][0]);
        auto* right = home->findChild<QPushButton*>(row[1][0]);
        ASSERT_TRUE(left != nullptr && right != nullptr) << row[0][0];
        EXPECT_EQ(left->text(), row[0][1]);
        EXPECT_EQ(right->text(), row[1][1]);
        EXPECT_EQ(left->height(), 50);
        // Equal width and equal y together show that the two buttons share one row of two equal
        // columns.
        EXPECT_EQ(left->width(), right->width()) << row[0][0];
        EXPECT_EQ(left->y(), right->y()) << "one row";
        EXPECT_TRUE(left->isEnabled() && right->isEnabled());
    }
    for (const char* name : {"resetAppDataButton", "returnToLoginButton"}) {
        auto* button = home->findChild<QPushButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_GE(button->width(), 200);
        EXPECT_GE(button->height(), 50);
    }
    EXPECT_EQ(home->findChild<QPushButton*>("resetAppDataButton")->text(), "Reset App Data");

    click(home, "activityLogAction");
    QDialog* log = waitForDialog("activityLogDialog");
    ASSERT_NE(log, nullptr);
    click(log, "closeButton");
    ASSERT_TRUE(eventually([] { return visibleDialog("activityLogDialog") == nullptr; }));

    // "Return to Login" asks first; a click beside its dialog keeps the session.
    click(home, "returnToLoginButton");
    ASSERT_NE(waitForDialog("returnToLoginDialog"), nullptr);
    // The logo's centre, mapped into window coordinates, is a point on the home screen outside the
    // dialog.
    QTest::mouseClick(app.window().windowHandle(), Qt::LeftButton, {},
                      logo->mapTo(&app.window(), logo->rect().center()));
    ASSERT_TRUE(eventually([] { return visibleDialog("returnToLoginDialog") == nullptr; }));
    // The navigator still shows the same home page, so no logout happened.
    EXPECT_EQ(app.window().navigator()->top(), home);
}

TEST_F(Home, LoginHistoryShowsTheNewestLoginFirst) {
    CryptoApp app(env.services, true, false);
    // The padded user name is trimmed: both the greeting and the history show plain "alice".
    QWidget* home = logIn(app, "  alice ", "secret1");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->findChild<QLabel*>("greeting")->text(), "<b>Welcome, alice!</b>");
    click(home, "loginHistoryButton");
    EXPECT_EQ(historyRows(), QStringList{"User: alice"});

    // Returning to the login screen keeps the history, so carol's login is listed above alice's.
    app.returnToLogin();
    home = logIn(app, "carol", "carolpw");
    ASSERT_NE(home, nullptr);
    click(home, "loginHistoryButton");
    EXPECT_EQ(historyRows(), (QStringList{"User: carol", "User: alice"}));
}

// Prepares non-default preferences, then resets from the home screen. After the reset, the login
// history file is gone, while the users file and the failed-decryption count survive. The next
// start shows the agreement again at the default window size.
TEST_F(Home, AfterAResetTheNextStartBeginsAgainAtTheAgreement) {
    PreferencesStore& store = env.store;
    store.setBool(keys::agreed, true);
    store.setBool(keys::hasCompletedSetup, true);
    store.setDouble(keys::windowWidth, 1000);
    store.setDouble(keys::windowHeight, 700);
    // The count of 2 is checked after the reset to show that the reset leaves it alone.
    store.setInt(keys::decryptionFailedAttempts, 2);
    {
        // The inner block destroys this app before the next start is built.
        CryptoApp app(env.services, true, false);
        QWidget* home = logIn(app, "alice", "secret1");
        ASSERT_NE(home, nullptr);
        click(home, "resetAppDataButton");
        QDialog* dialog = waitForDialog("resetAppDataDialog");
        ASSERT_NE(dialog, nullptr);
        click(dialog, "confirmResetButton");
        const QString done =
            QString::fromUtf8("\u26A0\uFE0F App data reset successfully. Please restart the app.");
        ASSERT_TRUE(eventually([&] { return app.window().messageBar()->text() == done; }))
            << app.window().messageBar()->text().toStdString();
        EXPECT_EQ(app.window().navigator()->top(), home) << "the session stays on the home screen";
        EXPECT_FALSE(QFile::exists(AppPaths::loginHistoryFile()));
        // The users file survives the reset, which is why carol can still log in below.
        EXPECT_TRUE(QFile::exists(AppPaths::usersFile()));
        EXPECT_EQ(store.getInt(keys::decryptionFailedAttempts), 2);

        // A user of the users file still gets in.
        app.returnToLogin();
        ASSERT_NE(logIn(app, "carol", "carolpw"), nullptr);
    }

    // The default applies when the reset has removed the key rather than writing false.
    const bool setupComplete =
        store.getBool(keys::hasCompletedSetup).value_or(keys::hasCompletedSetupDefault);
    EXPECT_FALSE(setupComplete);
    // The next start builds its services anew over the same preferences.
    TestServices nextStart(dir.file("prefs.ini"));
    CryptoApp next(nextStart.services, setupComplete, false);
    EXPECT_NE(waitForPage(next, "agreementPage"), nullptr);
    // The test expects 800×600 even though 1000×700 was stored before the reset.
    EXPECT_EQ(next.window().size(), QSize(800, 600));
    EXPECT_EQ(store.getDouble(keys::autoLogoutMinutes), std::nullopt) << "auto-logout is off";
}

// Visits each of the three screens in turn, checks it is pushed at depth 2 and comes back with the
// title bar's back control. It then checks that both file flows start with their first dialog.
TEST_F(Home, EveryButtonLeadsToItsScreenOrFlow) {
    CryptoApp app(env.services, true, false);
    QWidget* home = logIn(app, "alice", "secret1");
    ASSERT_NE(home, nullptr);
    ui::Navigator* navigator = app.window().navigator();
    const std::pair<const char*, const char*> screens[] = {
        {"hiddenFilesButton", "hiddenFilesPage"},
        {"encryptedFilesButton", "encryptedFilesPage"},
        {"autoEncryptionButton", "autoEncryptionPage"},
    };
    for (const auto& [button, page] : screens) {
        click(home, button);
        ASSERT_TRUE(eventually([&] { return navigator->top()->objectName() == page; })) << page;
        EXPECT_EQ(navigator->depth(), 2);
        // Back by the standard control of its title bar.
        click(navigator->top(), "appBarBack");
        ASSERT_TRUE(eventually([&] { return navigator->top() == home; })) << page;
    }

    // The flows begin with their first question; the buttons do not wait for them.
    click(home, "encryptFileButton");
    QDialog* warning = waitForDialog("contentDialog");
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->windowTitle(), "Encryption Warning");
    // Rejecting the warning ends the encryption flow before any file is chosen.
    warning->reject();
    ASSERT_TRUE(eventually([] { return visibleDialog("contentDialog") == nullptr; }));

    click(home, "decryptFileButton");
    QDialog* picker = waitForDialog("filePicker");
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->windowTitle(), "Select files to decrypt");
    picker->reject();
    ASSERT_TRUE(eventually([] { return visibleDialog("filePicker") == nullptr; }));
    // After both flows are cancelled, the home page is still on top.
    EXPECT_EQ(navigator->top(), home);
}

// Builds HomePage directly on a PageHost instead of a CryptoApp, so a restart request can be
// counted through the restartRequested signal instead of acting on this process.
TEST_F(Home, AResetOffersTheRestartItNeeds) {
    PageHost host;
    ui::WidgetPrompts prompts(host.navigator, host.messageBar);
    AppSessionControls session(env.services.settings());
    selvarin::services::OpenedPlaintextFiles openedFiles;
    selvarin::services::ActivityLog activityLog;
    int restarts = 0;
    QObject::connect(&session, &AppSessionControls::restartRequested, [&restarts] { ++restarts; });
    auto* home = new selvarin::screens::HomePage("alice", env.services, openedFiles, activityLog,
                                                 host.navigator, host.messageBar, prompts, session,
                                                 [] { return new QLabel("login"); });
    host.navigator->push(home);

    // A click beside the offer and "Later" keep this process; only "Restart Now" asks for the
    // restart.
    const struct {
        const char* answer;
        int restarts;
    } answers[] = {{"outside", 0}, {"noButton", 0}, {"yesButton", 1}};
    for (const auto& answer : answers) {
        click(home, "resetAppDataButton");
        QDialog* reset = waitForDialog("resetAppDataDialog");
        ASSERT_NE(reset, nullptr);
        click(reset, "confirmResetButton");
        QDialog* offer = waitForDialog("yesNoDialog");
        ASSERT_NE(offer, nullptr) << answer.answer;
        EXPECT_EQ(offer->windowTitle(), "Restart Selvarin?");
        // "outside" is not a button name, so this case clicks beside the offer through the host
        // instead.
        if (std::string_view(answer.answer) == "outside") {
            host.clickOutside();
        } else {
            click(offer, answer.answer);
        }
        ASSERT_TRUE(eventually([] { return visibleDialog("yesNoDialog") == nullptr; }))
            << answer.answer;
        // Posted events are processed before counting, so a queued restart request has arrived by
        // the check.
        ASSERT_TRUE(afterPostedEvents());
        EXPECT_EQ(restarts, answer.restarts) << answer.answer;
    }
}
