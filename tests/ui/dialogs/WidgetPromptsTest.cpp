/*
 * Drives WidgetPrompts against a real, shown window. Each test starts a prompt coroutine, waits
 * for its dialog by object name, answers it with clicks or keys, and checks the value the task
 * yields. The Prompts fixture builds a window holding a Navigator with a MessageBar over it and a
 * one-page stack, and hands both to WidgetPrompts. The tests cover yes/no answers, a progress
 * dialog the user cannot dismiss, a key prompt that refuses an empty key, and a barrier that
 * blocks the page while a dialog is open.
 */
#include "ui/dialogs/WidgetPrompts.h"
#include "ui/MessageBar.h"
#include "ui/Navigator.h"

#include "support/Eventually.h"
#include "support/PageHost.h"
#include "support/TaskRunner.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace selvarin::ui;
using selvarin::testing::afterPostedEvents;
using selvarin::testing::clickThroughWindow;
using selvarin::testing::eventually;
using selvarin::testing::finish;
using selvarin::testing::visibleDialog;

namespace {

// Runs the task and, once its dialog is up, lets act() answer it.
template <typename T>
T answer(QCoro::Task<T> task, const QString& dialogName, const std::function<void(QWidget*)>& act) {
    // The answering step is queued, so it runs only once finish() is driving the event loop and
    // the prompt has had a chance to open its dialog.
    QTimer::singleShot(0, [dialogName, act] {
        QWidget* dialog = nullptr;
        // The predicate keeps the dialog it found; if none shows, act is skipped and the outcome
        // is left to finish().
        if (eventually([&] { return (dialog = visibleDialog(dialogName)) != nullptr; })) {
            act(dialog);
        }
    });
    return finish(std::move(task), 20'000);
}

// Members initialise in declaration order: the window first, then the navigator parented to it,
// then the bar parented to the navigator, then the prompts that use both. Qt parenting deletes the
// navigator and the bar along with the window.
class Prompts : public ::testing::Test {
protected:
    QWidget window;
    Navigator* navigator = new Navigator(&window);
    MessageBar* bar = new MessageBar(navigator);
    WidgetPrompts prompts{navigator, bar};

    // The page pushed here keeps the stack non-empty before any prompt, and the 600x400 size keeps
    // the outside click at (20, 20) inside the window.
    void SetUp() override {
        window.resize(600, 400);
        navigator->push(new QLabel("page"));
        window.show();
    }
};

} // namespace

TEST_F(Prompts, YesNoCountsAClickOutsideAsNo) {
    const struct {
        const char* name;
        std::function<void(QWidget*)> act;
        bool expected;
    } cases[] = {
        {"yes", [](QWidget* d) { clickThroughWindow(d->findChild<QPushButton*>("yesButton")); },
         true},
        {"no", [](QWidget* d) { clickThroughWindow(d->findChild<QPushButton*>("noButton")); },
         false},
        {"outside",
         [this](QWidget*) {
             // A press on the window at (20, 20), outside the dialog, must answer no.
             QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(20, 20));
         },
         false},
        {"logout", [this](QWidget*) { navigator->resetTo(new QLabel("login")); }, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool asked = false;
        const bool result = answer<bool>(
            prompts.askYesNo("Delete Originals", "Delete the original files?", "Delete", "Keep"),
            "yesNoDialog", [&](QWidget* dialog) {
                // The check runs inside act because the dialog is gone once it is answered.
                asked =
                    dialog->findChild<QLabel*>("message")->text() == "Delete the original files?";
                c.act(dialog);
            });
        EXPECT_TRUE(asked);
        EXPECT_EQ(result, c.expected);
    }
}

TEST_F(Prompts, ProgressCannotBeDismissedByTheUser) {
    // The fraction maps onto a 0..1000 meter, so 0.25 reads 250 and 0.75 reads 750.
    prompts.showProgress("Encrypting", "file 1 of 3", 0.25);
    QWidget* progress = visibleDialog("progressDialog");
    ASSERT_NE(progress, nullptr);
    auto* meter = progress->findChild<QProgressBar*>("progressBar");
    auto* text = progress->findChild<QLabel*>("progressText");
    ASSERT_TRUE(meter != nullptr && text != nullptr);
    EXPECT_EQ(meter->value(), 250);
    EXPECT_TRUE(progress->findChildren<QPushButton*>().isEmpty()) << "no cancel button";
    // Neither Escape nor close() may hide the dialog.
    QTest::keyClick(progress, Qt::Key_Escape);
    progress->close();
    EXPECT_TRUE(progress->isVisible());

    // An update runs no event loop: work queued before it is still waiting afterwards.
    bool queuedRan = false;
    // The call is posted rather than run; it stays pending until something spins the event loop.
    QMetaObject::invokeMethod(
        progress, [&queuedRan] { queuedRan = true; }, Qt::QueuedConnection);
    prompts.showProgress("Encrypting", "file 2 of 3", 0.5);
    EXPECT_FALSE(queuedRan);
    EXPECT_EQ(text->text(), "file 2 of 3");
    EXPECT_EQ(progress->windowTitle(), "Encrypting");
    // A negative fraction turns the meter into a busy indicator by setting its maximum to 0; the
    // next call with a fraction restores 1000.
    prompts.showProgress("Scanning", "no measure yet", -1);
    EXPECT_EQ(meter->maximum(), 0) << "a busy indicator";
    prompts.showProgress("Encrypting", "file 3 of 3", 0.75);
    EXPECT_EQ(meter->maximum(), 1000);
    EXPECT_EQ(meter->value(), 750);
    // eventually spins the loop, which finally runs the queued call.
    EXPECT_TRUE(eventually([&queuedRan] { return queuedRan; }));
    prompts.closeProgress();
    EXPECT_EQ(visibleDialog("progressDialog"), nullptr);
    // Plain messages go to the bar, not to a dialog.
    prompts.showMessage("Encrypted 3 files");
    EXPECT_EQ(bar->text(), "Encrypted 3 files");
}

TEST_F(Prompts, RequiredKeyRefusesAnEmptyKeyAndStaysOpen) {
    bool refusedWhileEmpty = false;
    const auto key = answer(
        prompts.askRequiredKey("Encryption Key",
                               "Enter the encryption key for this file:", "Encryption Key", "View"),
        "requiredKeyDialog", [&](QWidget* dialog) {
            auto* accept = dialog->findChild<QPushButton*>("acceptButton");
            EXPECT_EQ(accept->text(), "View");
            EXPECT_EQ(dialog->findChild<QLabel*>("message")->text(),
                      "Enter the encryption key for this file:");
            // Accepting with an empty field must keep the dialog open and show the complaint.
            clickThroughWindow(accept);
            auto* error = dialog->findChild<QLabel*>("keyError");
            refusedWhileEmpty =
                dialog->isVisible() && error->isVisible() && error->text() == "Key cannot be empty";
            auto* field = dialog->findChild<QLineEdit*>("keyField");
            QTest::keyClicks(field, "s3cret");
            EXPECT_FALSE(error->isVisible()) << "typing takes the complaint away";
            clickThroughWindow(accept);
        });
    EXPECT_TRUE(refusedWhileEmpty);
    EXPECT_EQ(key, std::optional<QString>("s3cret"));

    const auto cancelled =
        answer(prompts.askRequiredKey("Encryption Key", "text", "label", "View"),
               "requiredKeyDialog", [](QWidget* dialog) {
                   // Cancelling yields no value at all, not an empty key.
                   clickThroughWindow(dialog->findChild<QPushButton*>("cancelButton"));
               });
    EXPECT_FALSE(cancelled.has_value());
}

TEST_F(Prompts, TheBarrierKeepsThePageOutOfReachWhileADialogIsOpen) {
    auto* pageButton = new QPushButton("page button");
    int pagePresses = 0;
    QObject::connect(pageButton, &QPushButton::clicked, [&] { ++pagePresses; });
    navigator->push(pageButton);
    // Sizing the navigator to the window gives the button real geometry, so the mapped centre is a
    // point that actually reaches it.
    navigator->resize(window.size());
    const QPoint onButton = pageButton->mapTo(&window, pageButton->rect().center());
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, onButton);
    ASSERT_EQ(pagePresses, 1) << "the page takes presses when no dialog is open";

    // A dialog that a click outside does not close: the press reaches neither the page nor the
    // dialog's answer, and the dialog stays.
    QCoro::Task<std::optional<QString>> asking = prompts.askRequiredKey(
        "Encryption Key", "Enter the encryption key for this file:", "Encryption Key", "View");
    ASSERT_TRUE(eventually([] { return visibleDialog("requiredKeyDialog") != nullptr; }));
    // The barrier is found by its object name as a descendant of the window.
    auto* barrier = window.findChild<QWidget*>("dialogBarrier");
    ASSERT_NE(barrier, nullptr);
    EXPECT_TRUE(barrier->isVisible());
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, onButton);
    // Posted events are drained before counting, so a press delivered late would still show up.
    ASSERT_TRUE(afterPostedEvents());
    EXPECT_EQ(pagePresses, 1);
    ASSERT_NE(visibleDialog("requiredKeyDialog"), nullptr);

    clickThroughWindow(visibleDialog("requiredKeyDialog")->findChild<QPushButton*>("cancelButton"));
    EXPECT_EQ(finish(std::move(asking)), std::nullopt);
    // The barrier hides through the event loop after the dialog closes, so the final press must
    // wait for it.
    ASSERT_TRUE(eventually([&] { return !barrier->isVisible(); }));
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, onButton);
    EXPECT_EQ(pagePresses, 2) << "the page is back once the dialog is gone";
}
