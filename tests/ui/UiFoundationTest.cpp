/*
 * Checks the UI groundwork: the Navigator's page stack and the dialogs it tracks, how openAndAwait
 * ends its wait, and where the MessageBar sits and when it hides. Each test owns a top-level
 * QWidget on the stack and shows it where visibility matters. Effects that arrive through the
 * event loop, such as deferred deletion and a coroutine's resumption, are polled for with
 * eventually() rather than expected at once.
 */
#include "support/Eventually.h"
#include "ui/MessageBar.h"
#include "ui/Navigator.h"
#include "ui/dialogs/DialogAwaiter.h"

#include <QCoroTask>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using selvarin::testing::eventually;

using namespace selvarin::ui;

namespace {

// Pages are labels whose object name is their text, so a test can tell which page is on top by
// objectName().
QWidget* page(const QString& name) {
    auto* widget = new QLabel(name);
    widget->setObjectName(name);
    return widget;
}

// done is set only after result is written, so a test that waits on done reads a final result;
// both pointers must outlive the task.
QCoro::Task<void> awaitInto(QDialog* dialog, int* result, bool* done) {
    *result = co_await openAndAwait(dialog);
    *done = true;
}

} // namespace

TEST(Navigator, PushPopReplaceAndResetClosingEveryDialog) {
    QWidget window;
    auto* navigator = new Navigator(&window);
    navigator->push(page("login"));
    navigator->push(page("home"));
    navigator->push(page("browser"));
    EXPECT_EQ(navigator->depth(), 3);
    navigator->pop();
    EXPECT_EQ(navigator->top()->objectName(), "home");
    navigator->replaceTop(page("other"));
    EXPECT_EQ(navigator->depth(), 2);
    EXPECT_EQ(navigator->top()->objectName(), "other");

    window.show();
    // second is a child of first, and both are tracked, so the count below covers a nested dialog.
    auto* first = new QDialog(navigator->top());
    auto* second = new QDialog(first);
    navigator->track(first);
    navigator->track(second);
    first->open();
    second->open();
    EXPECT_EQ(navigator->openDialogs(), 2);
    QPointer<QDialog> watchFirst(first);
    QPointer<QWidget> oldPage(navigator->top());

    // resetTo leaves one page and closes every tracked dialog; the old page and the dialogs go
    // away later, through the event loop, hence the polling below.
    navigator->resetTo(page("login again"));
    EXPECT_EQ(navigator->depth(), 1);
    EXPECT_EQ(navigator->top()->objectName(), "login again");
    EXPECT_EQ(navigator->openDialogs(), 0);
    ASSERT_TRUE(eventually([&] { return watchFirst.isNull(); }));
    ASSERT_TRUE(eventually([&] { return oldPage.isNull(); }));
    // With a single page, pop leaves it in place.
    navigator->pop();
    EXPECT_EQ(navigator->depth(), 1) << "the first page stays";
}

TEST(DialogResult, CompletesOnFinishAndOnDestruction) {
    QWidget window;
    window.show();
    {
        auto* dialog = new QDialog(&window);
        int result = -1;
        bool done = false;
        QCoro::Task<void> task = awaitInto(dialog, &result, &done);
        EXPECT_TRUE(dialog->isVisible());
        dialog->accept();
        // accept() alone does not resume the coroutine; only a later event-loop turn sets done.
        EXPECT_FALSE(done) << "resumes from the event loop, not inside the signal";
        ASSERT_TRUE(eventually([&] { return done; }));
        EXPECT_EQ(result, QDialog::Accepted);
        delete dialog;
    }
    {
        // A dialog that dies with its parent (a forced close) still ends the wait.
        auto* parent = new QWidget(&window);
        auto* dialog = new QDialog(parent);
        int result = -1;
        bool done = false;
        QCoro::Task<void> task = awaitInto(dialog, &result, &done);
        // Deleting the parent destroys the dialog without any finish, and the wait still
        // completes, with Rejected.
        delete parent;
        ASSERT_TRUE(eventually([&] { return done; }));
        EXPECT_EQ(result, QDialog::Rejected);
    }
}

TEST(MessageBar, ShowsTheNewestTextThenHides) {
    QWidget window;
    window.resize(600, 400);
    window.show();
    auto* bar = new MessageBar(&window);
    bar->showMessage("first", MessageTone::error, 10'000);
    bar->showMessage("Error saving agreement. Please try again.", MessageTone::error, 200);
    EXPECT_EQ(bar->text(), "Error saving agreement. Please try again.");
    // bottom() is y + height - 1, so for a 400-high window a bar flush with the bottom edge has
    // bottom 399.
    EXPECT_EQ(bar->geometry().bottom(), window.height() - 1) << "at the bottom of the window";
    EXPECT_EQ(bar->width(), window.width());
    ASSERT_TRUE(eventually([&] { return !bar->isVisible(); }));
    EXPECT_TRUE(bar->text().isEmpty());
}
