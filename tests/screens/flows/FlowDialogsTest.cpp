/*
 * Drives the real WidgetPrompts dialogs with simulated keys and clicks: a new-key dialog with a
 * confirmation field, a checked-key dialog whose check coroutine can lock and close it, and a file
 * progress dialog. The fixture shows one window holding a Navigator, which has one blank page
 * pushed, and a MessageBar; both are given to WidgetPrompts. Each prompt's task is wrapped by
 * collect, so the test can poll for its result while the dialog is still open. Dialogs are found
 * by object name among the top-level widgets.
 */
#include "support/Eventually.h"
#include "support/PageHost.h"
#include "support/TaskRunner.h"

#include "ui/MessageBar.h"
#include "ui/Navigator.h"
#include "ui/dialogs/WidgetPrompts.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace selvarin;
using selvarin::testing::afterPostedEvents;
using selvarin::testing::clickThroughWindow;
using selvarin::testing::eventually;
using selvarin::testing::finish;

namespace {

// The window the flows' dialogs open over.
class FlowDialogsTest : public ::testing::Test {
protected:
    // The navigator and message bar are children of the one window, and the navigator is sized to
    // fill it.
    FlowDialogsTest() {
        window.resize(600, 400);
        navigator = new ui::Navigator(&window);
        navigator->resize(600, 400);
        navigator->push(new QWidget);
        bar = new ui::MessageBar(&window);
        window.show();
    }

    // The visible top-level dialog of that name, or null.
    template <typename T> static T* visible(const char* name) {
        // The first visible top-level widget with this object name wins; qobject_cast gives null
        // if it is not a T.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->objectName() == name && w->isVisible()) {
                return qobject_cast<T*>(w);
            }
        }
        return nullptr;
    }
    // Polls until the dialog shows, then looks it up once more; null if it never shows while
    // eventually waits.
    template <typename T> static T* open(const char* name) {
        return eventually([&] { return visible<T>(name) != nullptr; }) ? visible<T>(name) : nullptr;
    }

    QWidget window;
    ui::Navigator* navigator;
    ui::MessageBar* bar;
};

// The outer optional is set only when the prompt ends; an empty inner optional means it ended
// without a key.
QCoro::Task<void> collect(QCoro::Task<std::optional<QString>> task,
                          std::optional<std::optional<QString>>* out) {
    *out = co_await std::move(task);
}

} // namespace

// Enter in the key field only moves focus, and a mismatch reported by the validator keeps the
// dialog open with both texts. Only the confirm button accepts the key.
TEST_F(FlowDialogsTest, NewKeyDialogStaysOpenUntilBothFieldsAgree) {
    ui::WidgetPrompts prompts(navigator, bar);
    std::optional<std::optional<QString>> answer;
    QCoro::Task<void> running = collect(
        prompts.askNewKey("Encryption Key", "Enter encryption key", "Confirm encryption key",
                          [](const QString& a, const QString& b) {
                              return a.isEmpty() || a != b
                                         ? QString("Keys do not match or are empty")
                                         : QString();
                          }),
        &answer);
    auto* dialog = open<QDialog>("newKeyDialog");
    ASSERT_NE(dialog, nullptr);
    auto* key = dialog->findChild<QLineEdit*>("keyField");
    auto* confirmation = dialog->findChild<QLineEdit*>("confirmField");
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    dialog->activateWindow();
    // Key clicks are sent only once the dialog is active, so they reach the focused field.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    key->setFocus();
    QTest::keyClicks(key, "secret");
    QTest::keyClick(key, Qt::Key_Return);
    EXPECT_TRUE(confirmation->hasFocus()) << "Enter in the key field moves on to the confirmation";
    EXPECT_TRUE(dialog->isVisible());
    // Differs only in the case of the last letter, so the validator refuses it.
    QTest::keyClicks(confirmation, "secreT");
    clickThroughWindow(dialog->findChild<QPushButton*>("confirmButton"));
    // Pending posted events are run first, so the refusal has been handled before it is checked.
    ASSERT_TRUE(afterPostedEvents());
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(bar->text(), "Keys do not match or are empty");
    EXPECT_EQ(key->text(), "secret") << "the texts stay";

    confirmation->clear();
    QTest::keyClicks(confirmation, "secret");
    QTest::keyClick(confirmation, Qt::Key_Return);
    ASSERT_TRUE(afterPostedEvents());
    EXPECT_TRUE(dialog->isVisible()) << "Enter does not confirm";
    // While the dialog stays open, collect has stored nothing.
    EXPECT_FALSE(answer.has_value());

    clickThroughWindow(dialog->findChild<QPushButton*>("confirmButton"));
    ASSERT_TRUE(eventually([&] { return answer.has_value(); }));
    // The inner optional is compared with the QString, so the confirmed key is "secret".
    EXPECT_EQ(*answer, QString("secret"));
}

// The check runs once per submission. The first "bad" gives checks 1, "wrong 1" and a warning of
// 1/3. The second gives checks 2 and sets closeAfterMs to 300, which locks the dialog. So the
// later "ok" is never checked, and the dialog closes with no key.
TEST_F(FlowDialogsTest, CheckedKeyDialogLocksAndClosesItself) {
    ui::WidgetPrompts prompts(navigator, bar);
    int checks = 0;
    ui::KeyCheck check = [&checks](QString key) -> QCoro::Task<ui::KeyCheckOutcome> {
        ++checks;
        ui::KeyCheckOutcome outcome;
        outcome.attemptsWarning = QString("Failed attempts: %1/3").arg(checks);
        outcome.error = key == "ok" ? QString() : QString("wrong %1").arg(checks);
        outcome.accepted = key == "ok";
        if (checks == 2 && !outcome.accepted) {
            outcome.closeAfterMs = 300;
        }
        co_return outcome;
    };
    // Positional aggregate: the three empty braces leave those fields at their defaults.
    ui::CheckedKeyRequest request{
        "Encryption Key", "Selected 1 file for decryption", {}, {}, {}, "Enter encryption key"};
    std::optional<std::optional<QString>> answer;
    QCoro::Task<void> running = collect(prompts.askCheckedKey(request, check), &answer);
    auto* dialog = open<QDialog>("checkedKeyDialog");
    ASSERT_NE(dialog, nullptr);
    auto* field = dialog->findChild<QLineEdit*>("keyField");
    auto* error = dialog->findChild<QLabel*>("keyError");
    auto* warning = dialog->findChild<QLabel*>("attemptsWarning");
    // isVisibleTo(dialog) checks the label's own visibility within the dialog, so the warning
    // starts hidden.
    EXPECT_FALSE(warning->isVisibleTo(dialog)) << "no failed attempts yet";

    QTest::keyClicks(field, "bad");
    QTest::keyClick(field, Qt::Key_Return); // Enter confirms here
    ASSERT_TRUE(eventually([&] { return error->text() == "wrong 1"; }));
    EXPECT_EQ(warning->text(), "Failed attempts: 1/3");
    EXPECT_TRUE(warning->isVisibleTo(dialog));
    clickThroughWindow(dialog->findChild<QPushButton*>("confirmButton"));
    // The button submits the same "bad" text a second time, which is the locking failure.
    ASSERT_TRUE(eventually([&] { return error->text() == "wrong 2"; }));

    field->setText("ok");
    clickThroughWindow(dialog->findChild<QPushButton*>("confirmButton"));
    ASSERT_TRUE(afterPostedEvents());
    // Still 2: while locked, the click does not reach the check.
    EXPECT_EQ(checks, 2) << "locked: no further key is taken";
    ASSERT_TRUE(eventually([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->has_value()) << "closed by itself, as cancelled";
}

// The progress dialog shows the counter and percent as given and elides a 200-character name with
// "…". Neither close() nor Escape hides it; only closeProgress does.
TEST_F(FlowDialogsTest, FileProgressShowsCounterNameAndPercent) {
    ui::WidgetPrompts prompts(navigator, bar);
    prompts.showFileProgress("Encrypting Files",
                             {"File 2 of 3", QString(200, 'n') + ".txt", "40.0%", 0.4});
    auto* dialog = open<QDialog>("fileProgressDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Encrypting Files");
    EXPECT_EQ(dialog->findChild<QLabel*>("progressCounter")->text(), "File 2 of 3");
    EXPECT_EQ(dialog->findChild<QLabel*>("progressPercent")->text(), "40.0%");
    EXPECT_TRUE(dialog->findChild<QLabel*>("progressFileName")->text().endsWith("…"));
    dialog->close();
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_TRUE(dialog->isVisible()) << "the user cannot close it";
    prompts.closeProgress();
    // The dialog may disappear only after events run, hence the poll.
    EXPECT_TRUE(eventually([&] { return visible<QDialog>("fileProgressDialog") == nullptr; }));
}
