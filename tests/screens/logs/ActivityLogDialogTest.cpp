// The activity log dialog: the cards it shows, their styles, the empty state and "Clear Log".
#include "support/PageHost.h"

#include "screens/logs/ActionStyle.h"
#include "screens/logs/ActivityLogDialog.h"

#include <QFrame>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace selvarin::testing;
using selvarin::screens::ActionStyle;
using selvarin::screens::ActivityLogDialog;
using selvarin::services::ActivityLog;
using selvarin::ui::ScreenIcon;

namespace {

QString textOf(QWidget* card, const QString& name) {
    auto* label = card->findChild<QLabel*>(name);
    return label != nullptr ? label->text() : QStringLiteral("<none>");
}

// Drives the dialog through its coroutine: openDialog starts run() and returns the dialog once it
// is visible, and done turns true only after showLog's task has finished, which is how tests learn
// that the dialog has closed.
class ActivityLogDialogTest : public ::testing::Test {
protected:
    // done is reset before each start so that the true left by an earlier run cannot satisfy the
    // next wait; the result may be null, which callers assert on.
    QDialog* openDialog() {
        done = false;
        task = run();
        return waitForDialog("activityLogDialog");
    }

    QCoro::Task<void> run() {
        QCoro::Task<void> showing =
            ActivityLogDialog::showLog(window.navigator, window.messageBar, log);
        co_await std::move(showing);
        done = true;
    }

    PageHost window;
    ActivityLog log;
    // Keeps the running coroutine in the fixture for as long as the dialog is open; each
    // openDialog replaces it.
    QCoro::Task<void> task;
    bool done = false;
};

} // namespace

// The whole action text picks the style, ignoring case: "Encrypted again" and the empty string
// fall back to grey with the information icon, and "Original Deleted" and "deleted" get different
// icons.
TEST(ActivityLogStyle, ColourAndIconByWholeWordInAnyCase) {
    const struct {
        const char* action;
        QColor color;
        ScreenIcon icon;
    } cases[] = {
        {"Encrypted", QColor(76, 175, 80), ScreenIcon::closedPadlock},
        {"ENCRYPTED", QColor(76, 175, 80), ScreenIcon::closedPadlock},
        {"Decrypted", QColor(33, 150, 243), ScreenIcon::openPadlock},
        {"Hidden", QColor(255, 152, 0), ScreenIcon::crossedOutEye},
        {"restored", QColor(0, 150, 136), ScreenIcon::eye},
        {"Original Deleted", QColor(244, 67, 54), ScreenIcon::deleteForever},
        {"deleted", QColor(244, 67, 54), ScreenIcon::bin},
        {"Encrypted again", QColor(158, 158, 158), ScreenIcon::information},
        {"", QColor(158, 158, 158), ScreenIcon::information},
    };
    // Each expectation streams the action text, so a failure names the case that broke.
    for (const auto& c : cases) {
        const ActionStyle style = ActionStyle::of(c.action);
        EXPECT_EQ(style.color, c.color) << c.action;
        EXPECT_EQ(style.icon, c.icon) << c.action;
    }
}

// Five entries for three files become three cards, led by the file whose entry was added last:
// c.txt comes first although a.txt's timestamp (−5 s) is newer than c.txt's (−61 s). Each card
// joins its actions with ", " in the order they were added and takes its icon from the first one:
// "Shredded" has no style, so c.txt shows the information icon.
TEST_F(ActivityLogDialogTest, CardsInLogOrderWithTheFirstActionsStyle) {
    const QDateTime now = QDateTime::currentDateTime();
    // −90 × 60 = −5400 s, which the card shows as "1 hour ago", rounded down from an hour and a
    // half.
    log.add("Hidden", "/home/u/b.txt.encrypted", std::nullopt, std::nullopt, now.addSecs(-90 * 60));
    log.add("Encrypted", "/home/u/b.txt.encrypted", std::nullopt, std::nullopt,
            now.addSecs(-90 * 60));
    log.add("Encrypted", "/home/u/a.txt", "New Format (Binary)", "GCM/CTR", now.addSecs(-10));
    log.add("Original Deleted", "/home/u/a.txt", std::nullopt, std::nullopt, now.addSecs(-5));
    log.add("Shredded", "/home/u/c.txt", std::nullopt, std::nullopt, now.addSecs(-61));

    QDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Activity Log");
    const auto cards = dialog->findChildren<QFrame*>("activityCard");
    ASSERT_EQ(cards.size(), 3);
    const struct {
        const char* fileName;
        const char* actions;
        const char* time;
        const char* icon;
    } expected[] = {
        {"c.txt", "Shredded", "1 minute ago", "information"},
        {"a.txt", "Encrypted, Original Deleted", "Just now", "closedPadlock"},
        {"b.txt.encrypted", "Hidden, Encrypted", "1 hour ago", "crossedOutEye"},
    };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(textOf(cards[i], "fileName"), expected[i].fileName) << i;
        EXPECT_EQ(textOf(cards[i], "actions"), expected[i].actions) << i;
        EXPECT_EQ(textOf(cards[i], "relativeTime"), expected[i].time) << i;
        EXPECT_EQ(cards[i]->findChild<QLabel*>("actionIcon")->property("iconName").toString(),
                  expected[i].icon)
            << i;
        // a.txt's entry carries a format and labels, yet no card gets actionDetail rows, and the
        // loop below checks that no label shows the full path or "GCM".
        EXPECT_TRUE(cards[i]->findChildren<QLabel*>("actionDetail").isEmpty())
            << "no details: no lines, and neither the path nor the labels are shown";
        for (auto* label : cards[i]->findChildren<QLabel*>()) {
            EXPECT_FALSE(label->text().contains("/home/u") || label->text().contains("GCM"));
        }
    }
    // The list area is held at 400 px high whatever the number of cards.
    EXPECT_EQ(dialog->findChild<QWidget*>("activityList")->height(), 400);

    // The dialog shows the log as it was when it opened.
    log.add("Decrypted", "/home/u/d.txt");
    // The entry added after opening gives no fourth card, because the cards come from the log as
    // it was when the dialog opened.
    EXPECT_EQ(dialog->findChildren<QFrame*>("activityCard").size(), 3);

    // Close ends the task but keeps all four entries and posts no message.
    clickThroughWindow(dialog->findChild<QPushButton*>("closeButton"));
    ASSERT_TRUE(eventually([&] { return done; }));
    EXPECT_EQ(log.entries().size(), 4u) << "Close clears nothing";
    EXPECT_EQ(window.messageBar->text(), QString());

    // The dialog is reopened only to be dismissed by a click outside it, which also leaves the log
    // untouched.
    openDialog();
    window.clickOutside();
    ASSERT_TRUE(eventually([&] { return done; }));
    EXPECT_EQ(visibleDialog("activityLogDialog"), nullptr) << "a click outside closes it";
    EXPECT_EQ(log.entries().size(), 4u);
}

TEST_F(ActivityLogDialogTest, ClearLogEmptiesTheLogEvenWhenEmpty) {
    log.add("Decrypted", "/home/u/a.txt");
    // The first pass starts with one entry; its Clear Log empties the log, so the second pass
    // opens on the empty state and clears again.
    for (bool empty : {false, true}) {
        QDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        auto* emptyState = dialog->findChild<QWidget*>("emptyActivityLog");
        EXPECT_EQ(emptyState != nullptr, empty);
        if (empty) {
            EXPECT_EQ(textOf(emptyState, "emptyTitle"), "No activity recorded");
            EXPECT_EQ(textOf(emptyState, "emptyHint"),
                      "Manual encryption activities will appear here");
            EXPECT_EQ(emptyState->height(), 400);
        }
        window.messageBar->hide();
        ::testing::internal::CaptureStdout();
        clickThroughWindow(dialog->findChild<QPushButton*>("clearLogButton"));
        ASSERT_TRUE(eventually([&] { return done; }));
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Activity log cleared\n");
        EXPECT_TRUE(log.entries().empty());
        EXPECT_EQ(window.messageBar->text(), "Activity log cleared");
        EXPECT_EQ(visibleDialog("activityLogDialog"), nullptr);
    }
}
