// The login, the password dialog and the automatic logout, driven through the real widgets.
#include "app/AppSessionControls.h"
#include "app/CryptoApp.h"
#include "app/MainWindow.h"
#include "app/SessionState.h"
#include "screens/home/AutoLogoutDialog.h"

#include "records/AppPaths.h"
#include "records/PreferenceKeys.h"
#include "records/PreferencesStore.h"
#include "services/accounts/AccountService.h"
#include "services/accounts/LoginHistory.h"
#include "support/Eventually.h"
#include "support/PageHost.h"
#include "support/TaskRunner.h"
#include "support/TestFiles.h"
#include "support/TestServices.h"
#include "ui/MessageBar.h"
#include "ui/Navigator.h"

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>

using namespace selvarin::app;
using namespace selvarin::screens;
using namespace selvarin::services;
using namespace selvarin::testing;
using selvarin::records::PreferencesStore;
using selvarin::services::AccountService;
namespace keys = selvarin::records::keys;

namespace {

// Searches under root and polls until the child is both present and visible. The assignment inside
// the lambda keeps the last match, and the helper returns null if eventually gives up.
template <typename T> T* waitFor(QWidget* root, const QString& name) {
    T* found = nullptr;
    const bool shown = eventually(
        [&] { return (found = root->findChild<T*>(name)) != nullptr && found->isVisible(); });
    return shown ? found : nullptr;
}

// Each test starts with no login history and no users file, since both live at fixed AppPaths
// locations outside the temporary folder.
class Session : public ::testing::Test {
protected:
    TempDir dir;
    // In a folder of its own, which a test can take away to make every write fail.
    TestServices env{dir.file("prefs/prefs.ini")};
    void SetUp() override {
        QFile::remove(selvarin::records::AppPaths::loginHistoryFile());
        QFile::remove(selvarin::records::AppPaths::usersFile());
    }

    // An ASSERT failure here returns only from this helper, not from the calling test.
    static void type(QWidget* root, const QString& field, const QString& text) {
        auto* edit = root->findChild<QLineEdit*>(field);
        ASSERT_NE(edit, nullptr) << field.toStdString();
        edit->setText(text);
    }

    // Creates the account, logs in through the login screen and gives the home screen.
    QWidget* signIn(CryptoApp& app, const QString& userName) {
        (void)finish(env.services.accounts().changeAccountPassword({}, "secret1", "secret1", false,
                                                                   userName));
        QWidget* login = waitFor<QWidget>(&app.window(), "loginPage");
        if (login == nullptr) {
            return nullptr;
        }
        login->findChild<QLineEdit*>("usernameField")->setText(userName);
        login->findChild<QLineEdit*>("passwordField")->setText("secret1");
        clickThroughWindow(login->findChild<QPushButton*>("loginButton"));
        return waitFor<QWidget>(&app.window(), "homePage");
    }

    static void click(QWidget* root, const QString& button) {
        auto* widget = root->findChild<QAbstractButton*>(button);
        ASSERT_NE(widget, nullptr) << button.toStdString();
        clickThroughWindow(widget);
    }
};

} // namespace

// Walks a new installation from a refused login, through setting the password (one mismatch, then
// success), to a wrong password and finally a login with padded name and password.
TEST_F(Session, ANewInstallationSetsUpItsAccountThenLogsIn) {
    CryptoApp app(env.services, true, false);
    QWidget* login = waitFor<QWidget>(&app.window(), "loginPage");
    ASSERT_NE(login, nullptr);

    // No account yet: nobody gets in, and the screen says where an account is made.
    type(login, "usernameField", "alice");
    type(login, "passwordField", "secret1");
    click(login, "loginButton");
    // A longer limit is given to this first wait than the default.
    ASSERT_TRUE(eventually(
        [&] {
            return login->findChild<QLabel*>("loginError")->text() ==
                   QString("No account yet — use Set or Change Account Password");
        },
        20'000));

    click(login, "changePasswordButton");
    QDialog* dialog = waitForDialog("passwordDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<QLabel*>("status")->text(),
              "No current password found. You can set a new password.");
    // With no password stored, the dialog has no field for a current one.
    EXPECT_EQ(dialog->findChild<QLineEdit*>("currentPassword"), nullptr);
    auto* confirm = dialog->findChild<QPushButton*>("confirmButton");
    EXPECT_EQ(confirm->text(), "Set Password");
    type(dialog, "accountUserName", "alice");
    type(dialog, "newPassword", "secret1");
    // The confirmation differs from the new password on purpose, to bring up the error dialog.
    type(dialog, "confirmPassword", "secret2");
    clickThroughWindow(confirm);
    QDialog* error = waitForDialog("errorDialog");
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->findChild<QLabel*>("message")->text(), "New passwords do not match.");
    clickThroughWindow(error->findChild<QPushButton*>("okButton"));
    EXPECT_TRUE(dialog->isVisible()) << "the dialog stays for another try";

    type(dialog, "confirmPassword", "secret1");
    clickThroughWindow(confirm);
    QDialog* success = waitForDialog("successDialog");
    ASSERT_NE(success, nullptr);
    clickThroughWindow(success->findChild<QPushButton*>("okButton"));
    EXPECT_EQ(env.store.getString(keys::accountUserName), QString("alice"));
    ASSERT_TRUE(eventually([&] { return !login->findChild<QLabel*>("loginError")->isVisible(); }))
        << "the pointer to account creation goes once the account exists";

    type(login, "passwordField", "wrong1");
    click(login, "loginButton");
    ASSERT_TRUE(eventually([&] {
        return login->findChild<QLabel*>("loginError")->text() ==
               QString("Invalid username or password.");
    }));

    // Both fields are padded, yet the login succeeds, so the password is trimmed as well as the
    // name.
    type(login, "usernameField", "  alice ");
    type(login, "passwordField", " secret1  ");
    click(login, "loginButton");
    QWidget* home = waitFor<QWidget>(&app.window(), "homePage");
    ASSERT_NE(home, nullptr);
    EXPECT_EQ(home->findChild<QLabel*>("greeting")->text(), "<b>Welcome, alice!</b>");
    EXPECT_EQ(app.window().navigator()->depth(), 1);
    const auto history =
        selvarin::services::LoginHistory::read(selvarin::services::LoginHistory::file());
    ASSERT_TRUE(history.has_value());
    // The history holds one entry after three login attempts, so only the successful login is
    // recorded.
    EXPECT_EQ(history->size(), 1u);
}

// Arms auto-logout directly with a short limit while the settings dialog is open. It then checks
// that the logout lands on a lone login page, shows the notice, closes the dialog and disarms the
// timer.
TEST_F(Session, InactivityLogsOutClosingEveryDialog) {
    CryptoApp app(env.services, true, false);
    QWidget* home = signIn(app, "bob");
    ASSERT_NE(home, nullptr);
    EXPECT_FALSE(app.session().state().autoLogoutArmed()) << "no stored limit: off";

    click(home, "autoLogoutSettingsAction");
    QDialog* settings = waitForDialog("autoLogoutDialog");
    ASSERT_NE(settings, nullptr);

    // A short limit set through the code rather than a wait of minutes.
    app.session().state().armAutoLogout(300);
    // findChild returning null means the home page was destroyed, not merely hidden.
    ASSERT_TRUE(eventually([&] { return app.window().findChild<QWidget*>("homePage") == nullptr; },
                           10'000));
    // Depth 1 means the login page replaced the whole stack.
    EXPECT_EQ(app.window().navigator()->depth(), 1);
    EXPECT_EQ(app.window().navigator()->top()->objectName(), "loginPage");
    EXPECT_EQ(app.window().messageBar()->text(), "Auto logged out due to inactivity");
    auto* notice = app.window().navigator()->top()->findChild<QLabel*>("loginNotice");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->isVisible()) << "the login screen itself says why";
    EXPECT_EQ(notice->text(), "Auto logged out due to inactivity");
    ASSERT_TRUE(eventually([&] { return visibleDialog("autoLogoutDialog") == nullptr; }));
    EXPECT_FALSE(app.session().state().autoLogoutArmed()) << "the login screen cancels it";
}

// Saves limits of 1, 5 and 0 minutes and checks the stored value, the armed state and the message
// for each. It then checks that clicking beside the dialog discards a choice, and that a failed
// save keeps the old limit.
TEST_F(Session, SettingsDialogStoresTheLimitAndSaysSo) {
    CryptoApp app(env.services, true, false);
    QWidget* home = signIn(app, "carol");
    ASSERT_NE(home, nullptr);
    const struct {
        QString choice;
        double minutes;
        QString message;
    } cases[] = {
        {"choice 1", 1, "Auto logout set to 1 minute"},
        {"choice 5", 5, "Auto logout set to 5 minutes"},
        {"choice 0", 0, "Auto logout disabled"},
    };
    for (const auto& c : cases) {
        click(home, "autoLogoutSettingsAction");
        QDialog* dialog = waitForDialog("autoLogoutDialog");
        ASSERT_NE(dialog, nullptr);
        auto* choice = dialog->findChild<QRadioButton*>(c.choice);
        ASSERT_NE(choice, nullptr);
        // On its indicator: a radio button stretched across the dialog takes clicks only on its
        // indicator and label, not at its centre.
        clickThroughWindow(choice, QPoint(8, choice->height() / 2));
        click(dialog, "saveButton");
        ASSERT_TRUE(eventually([&] { return app.window().messageBar()->text() == c.message; }));
        // The stored value is a double, and 0 is kept as 0 rather than removed.
        EXPECT_EQ(env.store.getDouble(keys::autoLogoutMinutes), c.minutes);
        // Auto-logout is armed only for a positive limit, so 0 disarms it.
        EXPECT_EQ(app.session().state().autoLogoutArmed(), c.minutes > 0);
    }
    // A half minute is shown as "1 minute", not as a fraction.
    EXPECT_EQ(selvarin::screens::autoLogoutConfirmation(0.5), "Auto logout set to 1 minute");

    // A real press beside the dialog closes it and changes nothing.
    click(home, "autoLogoutSettingsAction");
    QDialog* beside = waitForDialog("autoLogoutDialog");
    ASSERT_NE(beside, nullptr);
    auto* fifteen = beside->findChild<QRadioButton*>("choice 15");
    clickThroughWindow(fifteen, QPoint(8, fifteen->height() / 2));
    // The point (30, 30) in window coordinates lies beside the dialog, which dismisses it without
    // saving.
    QTest::mouseClick(app.window().windowHandle(), Qt::LeftButton, {}, QPoint(30, 30));
    ASSERT_TRUE(eventually([] { return visibleDialog("autoLogoutDialog") == nullptr; }));
    // The stored limit is still the 0 saved by the last case, so the pending choice of 15 was
    // dropped.
    EXPECT_EQ(env.store.getDouble(keys::autoLogoutMinutes), 0);

    // A store that cannot be written: the dialog says so and the old limit stays in force.
    std::filesystem::remove_all(dir.file("prefs"));
    writeFile(dir.file("prefs"), "a file where a folder would have to be");
    click(home, "autoLogoutSettingsAction");
    QDialog* dialog = waitForDialog("autoLogoutDialog");
    ASSERT_NE(dialog, nullptr);
    auto* choice = dialog->findChild<QRadioButton*>("choice 15");
    clickThroughWindow(choice, QPoint(8, choice->height() / 2));
    click(dialog, "saveButton");
    ASSERT_TRUE(eventually([&] {
        return app.window().messageBar()->text() == "Could not save the auto logout setting";
    }));
    // Neither the in-memory limit nor the armed state changes when the save fails.
    EXPECT_EQ(app.session().state().autoLogoutMinutes, 0);
    EXPECT_FALSE(app.session().state().autoLogoutArmed());
}

// Checks that a return-to-login request made at the login screen is dropped at once, so the next
// login does not bounce back. The same request made from the home screen does lead back to the
// login screen.
TEST_F(Session, ReturnToLoginFromTheTrayWhileAtTheLoginScreenIsAlreadyDone) {
    (void)finish(
        env.services.accounts().changeAccountPassword({}, "secret1", "secret1", false, "dave"));
    CryptoApp app(env.services, true, false);
    QWidget* login = waitFor<QWidget>(&app.window(), "loginPage");
    ASSERT_NE(login, nullptr);
    app.session().state().setReturnToLogin();
    // The request is not kept pending, because the user is already at the login screen.
    EXPECT_FALSE(app.session().state().returnToLoginPending());
    type(login, "passwordField", "secret1");
    click(login, "loginButton");
    QWidget* home = waitFor<QWidget>(&app.window(), "homePage");
    ASSERT_NE(home, nullptr);
    // Posted events are processed first, so a queued return would have happened before this check.
    ASSERT_TRUE(afterPostedEvents());
    EXPECT_EQ(app.window().navigator()->top(), home) << "the next login stays logged in";

    // From the home screen the request takes the user back.
    app.session().state().setReturnToLogin();
    ASSERT_TRUE(eventually(
        [&] { return app.window().navigator()->top()->objectName() == QString("loginPage"); }));
    EXPECT_FALSE(app.session().state().returnToLoginPending());
}

// Checks that Ctrl+Q is ignored while the password dialog is open, and quits with status 0 once no
// dialog is left.
TEST_F(Session, CtrlQQuitsWithStatusZeroButNotBehindADialog) {
    CryptoApp app(env.services, true, false);
    std::optional<int> status;
    // The exit hook records the status instead of ending the test process.
    app.setExit([&status](int code) { status = code; });
    QWidget* login = waitFor<QWidget>(&app.window(), "loginPage");
    ASSERT_NE(login, nullptr);
    app.window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&app.window()));

    click(login, "changePasswordButton");
    ASSERT_NE(waitForDialog("passwordDialog"), nullptr);
    app.window().activateWindow();
    QTest::keyClick(app.window().windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    // After the posted events run, the status is still unset, so the shortcut was ignored.
    ASSERT_TRUE(afterPostedEvents());
    EXPECT_FALSE(status.has_value()) << "the window's keys do nothing behind a dialog";

    app.window().navigator()->closeDialogs();
    // The window is activated again only once every dialog has closed, so the second Ctrl+Q
    // reaches it.
    ASSERT_TRUE(eventually([&] { return app.window().navigator()->openDialogs() == 0; }));
    app.window().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&app.window()));
    QTest::keyClick(app.window().windowHandle(), Qt::Key_Q, Qt::ControlModifier);
    ASSERT_TRUE(eventually([&] { return status.has_value(); }));
    EXPECT_EQ(*status, 0);
}
