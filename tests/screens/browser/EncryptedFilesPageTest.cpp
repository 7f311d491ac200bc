/*
 * Tests the encrypted-files page and its list model. A fixture registers hand-made containers with
 * the manually encrypted files service and pushes the page onto the navigator. It then drives the
 * page through real window-system clicks and key presses. It checks the body stack index, the
 * model's roles, and the button rectangles the delegate paints. As these tests use it, body index
 * 0 is loading, 1 is the empty view and 2 is the list. The stub prompts hand out queued key and
 * yes/no answers and record each question, dialog and message. The last test checks the model on
 * its own, with a fake status look-up coroutine, for batching, incremental sync and lazy look-ups.
 */
#include "screens/browser/BrowserFixture.h"

#include "screens/browser/EncryptedFilesPage.h"
#include "screens/browser/list/EncryptedFileDelegate.h"
#include "screens/browser/list/EncryptedFilesModel.h"
#include "screens/browser/list/EncryptedFilesView.h"
#include "screens/browser/list/FileStatusLine.h"
#include "support/Eventually.h"
#include "support/PageHost.h"

#include <QLineEdit>
#include <QProgressBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QToolButton>

using namespace selvarin;
using namespace selvarin::testing;
using screens::EncryptedFileDelegate;
using screens::EncryptedFilesModel;
using screens::EncryptedFilesPage;
using screens::EncryptedFilesView;
using screens::FileStatusLine;

namespace {

// Fixture that opens the page and gives the tests small readers over its body stack, list view and
// model.
class Page : public BrowserFixture {
protected:
    // A QPointer, so a test can see the page deleted after it is popped by Back.
    QPointer<EncryptedFilesPage> page;

    void open() {
        page = new EncryptedFilesPage(services, openedFiles, navigator, prompts);
        // Pushing onto the navigator shows the page; the listing then loads asynchronously, which
        // is why tests wait with eventually.
        navigator->push(page);
    }
    // Opens the page over the given hand-made containers and waits for all their rows.
    void openListing(const QStringList& containers) {
        for (const QString& container : containers) {
            services.manuallyEncryptedFiles().add(container);
        }
        open();
        // Waits for three things: the list body, every row, and a laid-out last row (non-zero
        // height). Without the last one, the rectangles from parts() could be empty and clicks
        // would miss the painted buttons.
        ASSERT_TRUE(eventually([&] {
            return shownBody() == 2 && rowCount() == containers.size() &&
                   list().visualRect(row(rowCount() - 1)).height() > 0;
        }));
    }
    [[nodiscard]] int shownBody() const {
        return page->findChild<QStackedWidget*>("body")->currentIndex();
    }
    [[nodiscard]] EncryptedFilesView& list() const { return page->list(); }
    [[nodiscard]] int rowCount() const { return list().model()->rowCount(); }
    [[nodiscard]] QModelIndex row(int i) const { return list().model()->index(i, 0); }
    [[nodiscard]] QVariant data(int i, int role) const { return row(i).data(role); }
    // Uses the delegate's own layout function on the row's visual rect and font metrics, so tests
    // click exactly where the View and Delete buttons are painted.
    [[nodiscard]] EncryptedFileDelegate::Parts parts(int i) const {
        return EncryptedFileDelegate::partsOf(list().visualRect(row(i)), list().fontMetrics());
    }
    // A press and release at a point of the list's viewport, through the window system.
    void clickInList(const QPoint& point, Qt::KeyboardModifiers modifiers = {}) {
        // The click is sent to the window handle, so the viewport point is mapped into window
        // coordinates first.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, modifiers,
                          list().viewport()->mapTo(&window, point));
    }
    void clickRowBody(int i, Qt::KeyboardModifiers modifiers = {}) {
        clickInList(parts(i).texts.center(), modifiers);
    }
    void pressKey(Qt::Key key) {
        // Key clicks reach only the focused widget of an active window, so the window is activated
        // and awaited, and the list is focused, before Return or Delete is sent.
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        list().setFocus();
        QTest::keyClick(window.windowHandle(), key);
    }
    // A status stays an invalid QVariant until its look-up finishes, so this is true only once
    // every row has a status.
    [[nodiscard]] bool statusesKnown() const {
        for (int i = 0; i < rowCount(); ++i) {
            if (!data(i, EncryptedFilesModel::StatusRole).isValid()) {
                return false;
            }
        }
        return true;
    }
};

} // namespace

// The loading body comes first, before the asynchronous listing finishes. With no containers, the
// empty body follows. Manage Keys stays hidden because no key is cached yet.
TEST_F(Page, ShowsLoadingThenEmptyAndBackClosesIt) {
    open();
    EXPECT_EQ(page->findChild<QLabel*>("appBarTitle")->text(), "Encrypted Files");
    EXPECT_EQ(shownBody(), 0) << "loading first";
    EXPECT_TRUE(page->findChild<QProgressBar*>("loadingIndicator")->isVisible());
    ASSERT_TRUE(eventually([&] { return shownBody() == 1; }));
    EXPECT_TRUE(page->findChild<QLabel*>("emptyTitle")->isVisible());
    EXPECT_EQ(page->findChild<QToolButton*>("browseButton")->toolTip(),
              "Browse for encrypted file");
    EXPECT_FALSE(page->findChild<QToolButton*>("manageKeysButton")->isVisible());

    auto* back = page->findChild<QToolButton*>("appBarBack");
    // Back pops and deletes the page, leaving only the navigator's first entry.
    clickThroughWindow(back);
    EXPECT_TRUE(eventually([&] { return page.isNull(); }));
    EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(Page, RowsShowNamePathAndStatusAndClickingARowViewsIt) {
    // Passing true for the fourth argument shows up below as originalDeleted false. The container
    // made without it reports originalDeleted true.
    const QString kept = makeContainer("kept.txt", "k", "right key", true);
    const QString alone = makeContainer("alone.txt", "a");
    openListing({kept, alone});
    EXPECT_EQ(data(0, Qt::DisplayRole), "kept.txt.encrypted");
    EXPECT_EQ(data(0, Qt::ToolTipRole), kept);
    ASSERT_TRUE(eventually([&] { return statusesKnown(); }))
        << "painting the rows asks for their status";
    const auto status = [&](int i) {
        return data(i, EncryptedFilesModel::StatusRole).value<FileStatusLine::Status>();
    };
    EXPECT_FALSE(status(0).hidden);
    EXPECT_FALSE(status(0).originalDeleted);
    EXPECT_TRUE(status(1).originalDeleted);
    // The accessible text joins the display name, the full path and the status line.
    EXPECT_EQ(data(1, Qt::AccessibleTextRole).toString(),
              "alone.txt.encrypted, " + alone + ", Hidden: No   Original: Deleted");

    // One queued key answer. The count of asked prompts below shows that the second view reuses
    // the cached key.
    prompts.keyAnswers = {QString("right key")};
    clickRowBody(1);
    QWidget* viewer = waitForDialog("fileViewerDialog");
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(labelText(viewer, "fileName"), "File: alone.txt");
    click(viewer, "cancelButton");
    EXPECT_TRUE(page->findChild<QToolButton*>("manageKeysButton")->isVisible())
        << "a key is cached now";

    // The painted View button views too; the key is cached, so the viewer comes straight up.
    clickInList(parts(1).view.center());
    viewer = waitForDialog("fileViewerDialog");
    ASSERT_NE(viewer, nullptr);
    click(viewer, "cancelButton");
    // Only the first view asked for a key.
    EXPECT_EQ(prompts.asked.size(), 1) << prompts.asked.join('|').toStdString();

    // Refresh after the file vanished drops its row.
    QFile::remove(alone);
    // Refresh re-reads the file list and syncs the model, so the removed container's row goes
    // away.
    clickThroughWindow(page->findChild<QToolButton*>("refreshButton"));
    EXPECT_TRUE(eventually([&] { return shownBody() == 2 && rowCount() == 1; }));

    // Deleting the last row by its painted Delete leaves the empty view.
    clickInList(parts(0).remove.center());
    QWidget* confirm = waitForDialog("deleteFileDialog");
    ASSERT_NE(confirm, nullptr);
    click(confirm, "deleteButton");
    EXPECT_TRUE(eventually([&] { return shownBody() == 1; }));
    EXPECT_FALSE(QFileInfo::exists(kept));
}

// Return and Delete act on the current index, set directly here to the second row.
TEST_F(Page, EnterViewsAndDeleteAsksToDeleteTheCurrentRow) {
    const QString first = makeContainer("first.txt", "1");
    const QString second = makeContainer("second.txt", "2");
    openListing({first, second});
    list().setCurrentIndex(row(1));

    prompts.keyAnswers = {QString("right key")};
    pressKey(Qt::Key_Return);
    QWidget* viewer = waitForDialog("fileViewerDialog");
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(labelText(viewer, "fileName"), "File: second.txt");
    click(viewer, "cancelButton");
    // Waits for the viewer to close, so that the next key press reaches the list and not the
    // dialog.
    ASSERT_TRUE(eventually([&] { return visibleDialog("fileViewerDialog") == nullptr; }));

    pressKey(Qt::Key_Delete);
    QWidget* confirm = waitForDialog("deleteFileDialog");
    ASSERT_NE(confirm, nullptr);
    EXPECT_EQ(labelText(confirm, "fileName"), "second.txt.encrypted");
    click(confirm, "cancelButton");
    EXPECT_TRUE(QFileInfo::exists(second));
}

// The third container's folder contains "report" but its file name does not, so only the two
// matching names stay.
TEST_F(Page, FilterNarrowsTheListByNameInAnyLetterCase) {
    openListing({makeContainer("Report.txt", "r"), makeContainer("old-report.txt", "o"),
                 makeContainer("folder-report/photo.png", "p")});
    auto* filter = page->findChild<QLineEdit*>("filterField");
    ASSERT_NE(filter, nullptr);
    QTest::keyClicks(filter, "REPORT");
    // Read right after typing, with no waiting, so the filter applies synchronously.
    EXPECT_EQ(rowCount(), 2) << "the name counts, not the folder";
    EXPECT_EQ(data(0, Qt::DisplayRole), "Report.txt.encrypted");
    EXPECT_EQ(data(1, Qt::DisplayRole), "old-report.txt.encrypted");
    filter->clear();
    EXPECT_EQ(rowCount(), 3);
}

TEST_F(Page, SeveralSelectedRowsAreDeletedWithOneConfirmationAndEachOutcomeReported) {
    const QString a = makeContainer("a.txt", "a");
    const QString b = makeContainer("b.txt", "b");
    const QString c = makeContainer("c.txt", "c");
    const QString d = makeContainer("d.txt", "d");
    openListing({a, b, c, d});

    // Selecting with Ctrl views nothing.
    clickRowBody(0, Qt::ControlModifier);
    clickRowBody(1, Qt::ControlModifier);
    clickRowBody(3, Qt::ControlModifier);
    EXPECT_EQ(list().selectionModel()->selectedRows().size(), 3);
    EXPECT_TRUE(prompts.asked.isEmpty()) << prompts.asked.join('|').toStdString();

    // Removing b's container first makes its deletion fail. That gives one failure among three,
    // and b's row stays in the list.
    QFile::remove(b); // fails to delete: its row stays
    prompts.yesNoAnswers = {true};
    // Clicking Delete on row d, which is selected, deletes all three selected rows with a single
    // confirmation.
    clickInList(parts(3).remove.center());
    // Four rows minus a and d leave b and c.
    ASSERT_TRUE(eventually([&] { return rowCount() == 2; }));
    ASSERT_TRUE(eventually([&] { return prompts.dialogs.size() == 2; }));
    // The stub records dialogs in order: the confirmation first, then the results report.
    const ui::DialogContent& question = prompts.dialogs[0];
    EXPECT_EQ(question.title, "Delete Files?");
    ASSERT_EQ(question.blocks.size(), 3u);
    EXPECT_EQ(question.blocks[0].text,
              "Are you sure you want to permanently delete these 3 encrypted files?");
    EXPECT_EQ(question.blocks[1].text, "• a.txt.encrypted\n• b.txt.encrypted\n• d.txt.encrypted");
    EXPECT_EQ(question.blocks[2].text, "This action cannot be undone.");
    EXPECT_EQ(visibleDialog("deleteFileDialog"), nullptr) << "no dialog per file";

    const ui::DialogContent& report = prompts.dialogs[1];
    EXPECT_EQ(report.title, "Delete Results");
    QStringList reported;
    for (const auto& block : report.blocks) {
        reported << block.text;
    }
    EXPECT_EQ(reported.mid(0, 3),
              (QStringList{"Deleted 2 files", "• a.txt.encrypted\n• d.txt.encrypted",
                           "Failed to delete 1 file"}));
    // The failed entry names the file, followed by a reason that is not fixed here.
    EXPECT_TRUE(reported.value(3).startsWith("• b.txt.encrypted: "))
        << reported.value(3).toStdString();
    EXPECT_EQ(prompts.messages, QStringList{"Error deleting 1 of 3 files"});
    EXPECT_FALSE(QFileInfo::exists(a));
    EXPECT_FALSE(QFileInfo::exists(d));
    EXPECT_TRUE(QFileInfo::exists(c));
    EXPECT_EQ(data(0, EncryptedFilesModel::PathRole), b);
    EXPECT_EQ(data(1, EncryptedFilesModel::PathRole), c);
    // The service's list drops the deleted paths too, so a later reload will not show them again.
    EXPECT_EQ(services.manuallyEncryptedFiles().paths(), (QStringList{b, c}));

    // Both rows selected by Shift, all deleted: one message, no report.
    prompts.dialogs.clear();
    prompts.messages.clear();
    // Recreates b so that both remaining deletions succeed.
    makeContainer("b.txt", "b again");
    list().clearSelection();
    clickRowBody(0, Qt::ControlModifier);
    // Ctrl on row 0 then Shift on row 1 selects the range, so both rows are selected.
    clickRowBody(1, Qt::ShiftModifier);
    prompts.yesNoAnswers = {true};
    pressKey(Qt::Key_Delete);
    ASSERT_TRUE(eventually([&] { return shownBody() == 1; }));
    // With no failures, only the confirmation dialog is recorded and no report follows.
    EXPECT_EQ(prompts.dialogs.size(), 1u);
    EXPECT_EQ(prompts.messages, QStringList{"2 files deleted successfully"});
}

TEST_F(Page, LongNamesFitAndTheLastRowClearsTheBrowseButton) {
    // A 130-character name, plus 14 more rows so that the list has to scroll.
    const std::string longName = std::string(130, 'n') + ".txt";
    QStringList containers{makeContainer(longName, "long")};
    for (int i = 0; i < 14; ++i) {
        containers << makeContainer("f" + std::to_string(i) + ".txt", "x");
    }
    openListing(containers);
    EXPECT_EQ(data(0, Qt::ToolTipRole), containers[0]) << "the whole path as tooltip";
    const QRect viewport = list().viewport()->rect();
    EXPECT_TRUE(viewport.contains(parts(0).remove)) << "Delete stays on screen";
    // A zero maximum means the long name is elided rather than widening the content past the
    // viewport.
    EXPECT_LE(list().horizontalScrollBar()->maximum(), 0);

    list().verticalScrollBar()->setValue(list().verticalScrollBar()->maximum());
    const auto* browse = page->findChild<QToolButton*>("browseButton");
    const QRect lastDelete = parts(rowCount() - 1).remove;
    // The last Delete rectangle is mapped from viewport to page coordinates, because the browse
    // button's geometry is in page coordinates.
    const QRect lastDeleteOnPage(list().viewport()->mapTo(page, lastDelete.topLeft()),
                                 lastDelete.size());
    EXPECT_TRUE(viewport.contains(lastDelete));
    EXPECT_FALSE(lastDeleteOnPage.intersects(browse->geometry()))
        << "the floating button leaves the last row's Delete free";
}

// The look-up coroutine gets the paths of one batch and returns a status for each, in the same
// order. Paths ending in "1.encrypted" come back hidden, and every path comes back with
// originalDeleted true.
TEST(EncryptedFilesModel, FillsInBatchesFollowsRemovalsAndLooksUpOnlyRowsAskedFor) {
    QList<QStringList> lookUps;
    EncryptedFilesModel model(
        [&lookUps](QStringList paths) -> QCoro::Task<QList<FileStatusLine::Status>> {
            lookUps << paths;
            QList<FileStatusLine::Status> statuses;
            for (const QString& path : paths) {
                statuses << FileStatusLine::Status{path.endsWith("1.encrypted"), true};
            }
            co_return statuses;
        });
    QSignalSpy resets(&model, &EncryptedFilesModel::modelReset);
    QStringList paths;
    for (int i = 0; i < 2500; ++i) {
        paths << QStringLiteral("/nowhere/%1.encrypted").arg(i);
    }
    model.sync(paths);
    // sync adds the first batchSize rows at once and keeps filling the rest afterwards, which
    // isFilling reports.
    EXPECT_EQ(model.rowCount(), EncryptedFilesModel::batchSize) << "the first batch at once";
    ASSERT_TRUE(eventually([&] { return !model.isFilling(); }));
    EXPECT_EQ(model.rowCount(), 2500);

    QStringList fewer = paths;
    // Removing in descending order keeps the indices valid, so original rows 2000, 5 and 4 go.
    // 2500 minus 3 plus the new path gives 2498.
    fewer.removeAt(2000);
    fewer.removeAt(5);
    fewer.removeAt(4);
    fewer << QStringLiteral("/nowhere/new.encrypted");
    model.sync(fewer);
    EXPECT_EQ(model.rowCount(), 2498);
    // With rows 4 and 5 gone, row 4 now holds paths[6].
    EXPECT_EQ(model.index(4).data(EncryptedFilesModel::PathRole), paths[6]);
    EXPECT_EQ(model.index(2497).data(EncryptedFilesModel::PathRole), "/nowhere/new.encrypted");
    // No model reset happens: removals and the append were applied as row changes.
    EXPECT_EQ(resets.size(), 0) << "rows that stay keep their selection";

    // The same paths in a new order cannot be reached by removals and inserts alone, so the model
    // resets.
    model.sync({paths[1], paths[0]});
    EXPECT_EQ(resets.size(), 1) << "a new order lists afresh";
    EXPECT_EQ(model.index(0).data(Qt::DisplayRole), "1.encrypted");
    ASSERT_TRUE(afterPostedEvents());
    // Syncing alone starts no look-up. Once posted events have run, the look-up list is still
    // empty.
    EXPECT_TRUE(lookUps.isEmpty()) << "no status is looked up before a row is shown";

    // Reading StatusRole returns invalid at first and queues a look-up for that row.
    EXPECT_FALSE(model.index(0).data(EncryptedFilesModel::StatusRole).isValid());
    EXPECT_FALSE(model.index(1).data(EncryptedFilesModel::StatusRole).isValid());
    ASSERT_TRUE(
        eventually([&] { return model.index(1).data(EncryptedFilesModel::StatusRole).isValid(); }));
    // Both rows, asked for in the same event-loop turn, go to the coroutine in one call.
    ASSERT_EQ(lookUps.size(), 1) << "rows asked for together are looked up together";
    EXPECT_EQ(QSet<QString>(lookUps[0].cbegin(), lookUps[0].cend()),
              (QSet<QString>{paths[0], paths[1]}));
    // Row 0 is now paths[1], "/nowhere/1.encrypted", so it is hidden. Row 1 is paths[0], which is
    // not.
    EXPECT_TRUE(model.index(0)
                    .data(EncryptedFilesModel::StatusRole)
                    .value<FileStatusLine::Status>()
                    .hidden);
    EXPECT_FALSE(model.index(1)
                     .data(EncryptedFilesModel::StatusRole)
                     .value<FileStatusLine::Status>()
                     .hidden);
}
