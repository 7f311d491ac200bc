#include "screens/browser/BrowserFixture.h"

#include "screens/browser/EncryptedFileRow.h"
#include "screens/browser/EncryptedFilesPage.h"

#include <QProgressBar>
#include <QStackedWidget>
#include <QToolButton>

using namespace selvarin;
using namespace selvarin::testing;
using screens::EncryptedFileRow;
using screens::EncryptedFilesPage;
using screens::ManuallyEncryptedFiles;

namespace {

class Page : public BrowserFixture {
protected:
    QPointer<EncryptedFilesPage> page;

    void open() {
        page = new EncryptedFilesPage(services, openedFiles, navigator, prompts);
        navigator->push(page);
    }
    [[nodiscard]] int shownBody() const {
        return page->findChild<QStackedWidget*>("body")->currentIndex();
    }
    [[nodiscard]] QList<EncryptedFileRow*> rows() const {
        return page->findChildren<EncryptedFileRow*>("fileRow");
    }
    [[nodiscard]] QString status(EncryptedFileRow* row) const {
        return row->findChild<QLabel*>("fileStatus")->text();
    }
};

} // namespace

TEST_F(Page, ShowsLoadingThenEmptyAndBackClosesIt) {
    open();
    EXPECT_EQ(page->findChild<QLabel*>("appBarTitle")->text(), "Encrypted Files");
    EXPECT_EQ(shownBody(), 0) << "loading first";
    EXPECT_TRUE(page->findChild<QProgressBar*>("loadingIndicator")->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownBody() == 1; }, 10'000));
    EXPECT_TRUE(page->findChild<QLabel*>("emptyTitle")->isVisible());
    EXPECT_EQ(page->findChild<QToolButton*>("browseButton")->toolTip(),
              "Browse for encrypted file");
    EXPECT_FALSE(page->findChild<QToolButton*>("manageKeysButton")->isVisible());

    auto* back = page->findChild<QToolButton*>("appBarBack");
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return page.isNull(); }, 5'000));
    EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(Page, RowsShowNamePathAndStatusAndClickingARowViewsIt) {
    const QString kept = makeContainer("kept.txt", "k", "right key", true);
    const QString alone = makeContainer("alone.txt", "a");
    ManuallyEncryptedFiles::add(kept);
    ManuallyEncryptedFiles::add(alone);
    open();
    ASSERT_TRUE(QTest::qWaitFor([&] { return shownBody() == 2; }, 10'000));
    QList<EncryptedFileRow*> list = rows();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[0]->findChild<QLabel*>("fileName")->text(), "kept.txt.encrypted");
    EXPECT_EQ(list[0]->findChild<QLabel*>("filePath")->toolTip(), kept);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return status(list[0]) != "Loading status..." && status(list[1]) != "Loading status...";
        },
        10'000));
    EXPECT_EQ(status(list[0]), EncryptedFileRow::statusText(false, false));
    EXPECT_EQ(status(list[1]), EncryptedFileRow::statusText(false, true));

    prompts.keyAnswers = {QString("right key")};
    QTest::mouseClick(list[1], Qt::LeftButton);
    QWidget* viewer = waitForDialog("fileViewerDialog");
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(labelText(viewer, "fileName"), "File: alone.txt");
    click(viewer, "cancelButton");
    EXPECT_TRUE(page->findChild<QToolButton*>("manageKeysButton")->isVisible())
        << "a key is cached now";

    // Refresh after the file vanished drops its row.
    QFile::remove(alone);
    QTest::mouseClick(page->findChild<QToolButton*>("refreshButton"), Qt::LeftButton);
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownBody() == 2 && rows().size() == 1; }, 10'000));

    // Deleting the last row leaves the empty view.
    QTest::mouseClick(rows()[0]->findChild<QPushButton*>("deleteButton"), Qt::LeftButton);
    QWidget* confirm = waitForDialog("deleteFileDialog");
    ASSERT_NE(confirm, nullptr);
    click(confirm, "deleteButton");
    EXPECT_TRUE(QTest::qWaitFor([&] { return shownBody() == 1; }, 10'000));
    EXPECT_FALSE(QFileInfo::exists(kept));
}
