/*
 * Drives HiddenFilesPage inside a PageHost window, with ScriptedPrompts answering its pickers and
 * dialogs from queued answers and recording the progress texts and dialogs it sees. Each test
 * builds files in a temporary folder, clicks through the window system and then checks the message
 * bar, the progress trail, the rows listed, the service's registry and the files on disk. The
 * fixture wipes the storage folder first, and open() builds the page while the records pool is
 * held, so the first state seen is loading. After every action, settle waits until the page is no
 * longer busy. Hiding files and folders, keeping the storage folder out of a folder hide,
 * restoring one or many rows, and the back control are covered.
 */
#include "support/PageHost.h"

#include "records/AppPaths.h"
#include "records/PreferencesStore.h"
#include "screens/common/PageParts.h"
#include "screens/hidden/HiddenFilesPage.h"
#include "services/WorkerPools.h"
#include "services/hidden/HiddenFilesService.h"
#include "support/TaskRunner.h"
#include "support/TestFiles.h"
#include "support/TestServices.h"

#include <QFileInfo>
#include <QFuture>
#include <QListWidget>
#include <QPointer>
#include <QSemaphore>
#include <QtConcurrent>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

using namespace selvarin::testing;
using selvarin::records::AppPaths;
using selvarin::records::PreferencesStore;
using selvarin::screens::HiddenFilesPage;
using selvarin::services::HiddenFilesMap;
using selvarin::services::HiddenFilesService;
namespace fs = std::filesystem;

namespace {

// Each test gets its own temporary folder and services; page is a QPointer, so it turns null once
// the navigator deletes the screen.
class HiddenFilesScreen : public ::testing::Test {
protected:
    TempDir dir;
    // The services keep their preferences in a file inside the temporary folder.
    TestServices env{dir.file("prefs.ini")};
    HiddenFilesService& service = env.services.hiddenFiles();
    PageHost host;
    ScriptedPrompts script;
    QPointer<HiddenFilesPage> page;

    // Wiping the storage folder before each test means nothing hidden by an earlier test is
    // listed.
    void SetUp() override { fs::remove_all(AppPaths::storageFolder().toStdString()); }

    void open() {
        // The records worker is held, so the registry cannot arrive before the screen is seen.
        QSemaphore gate;
        // This task blocks a records worker on the semaphore until released, so the registry load
        // the page starts must wait behind it.
        QFuture<void> held =
            QtConcurrent::run(env.services.pools().records(), [&gate] { gate.acquire(); });
        page = new HiddenFilesPage(env.services, host.navigator, host.messageBar, script);
        // Meaningful only while the gate is still closed.
        EXPECT_TRUE(page->isLoading()) << "a new screen loads first";
        gate.release();
        // The blocker has ended before the page is pushed, so settle sees the real load finish.
        held.waitForFinished();
        host.navigator->push(page);
        settle();
    }

    void settle() {
        // A failed ASSERT here only leaves this helper; the test itself goes on.
        ASSERT_TRUE(eventually([&] { return page && !page->isBusy(); }));
    }

    void click(const QString& name) {
        auto* button = visible<QAbstractButton>(page, name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        clickThroughWindow(button);
        // Every click waits for the page to settle, so the checks that follow see the finished
        // result.
        settle();
    }

    // Parent folders are made as needed; the returned path is the one later compared with the row
    // subtitles and registry originals.
    QString make(const std::string& relative, const std::string& content = "content") {
        const fs::path path = dir.path() / relative;
        fs::create_directories(path.parent_path());
        writeFile(path.string(), content);
        return QString::fromStdString(path.string());
    }

    // Read straight from the service rather than from the screen, so it shows what was really
    // stored.
    HiddenFilesMap registry() { return finish(service.getHiddenFiles()); }

    // Title and subtitle of every row the screen lists.
    std::vector<std::pair<QString, QString>> rows() {
        std::vector<std::pair<QString, QString>> listed;
        auto* list = visible<QListWidget>(page, "hiddenFilesList");
        // No visible list, as in the empty state, gives no rows.
        if (list == nullptr) {
            return listed;
        }
        for (int i = 0; i < list->count(); ++i) {
            QWidget* row = list->itemWidget(list->item(i));
            listed.emplace_back(row->findChild<QLabel*>("hiddenFileName")->text(),
                                row->findChild<QLabel*>("hiddenFilePath")->text());
        }
        return listed;
    }

    // A click on the row's title, through the window system, as a pointer would.
    void clickRow(int row, Qt::KeyboardModifiers modifiers = {}) {
        auto* list = visible<QListWidget>(page, "hiddenFilesList");
        ASSERT_NE(list, nullptr);
        QWidget* title = list->itemWidget(list->item(row))->findChild<QLabel*>("hiddenFileName");
        // The click is sent to the window handle at the title's center, mapped into window
        // coordinates, so modifiers and hit testing go through as for a real pointer.
        QTest::mouseClick(host.window.windowHandle(), Qt::LeftButton, modifiers,
                          title->mapTo(&host.window, title->rect().center()));
        settle();
    }

    bool showsEmptyState() {
        return labelText(page, "noHiddenFilesTitle") == "No hidden files" &&
               labelText(page, "noHiddenFilesHint") == "Select files or folders to hide them";
    }
};

} // namespace

// Each case queues one picker answer and clicks once. It expects one progress text per finished
// count, a summary counting hidden and failed files, and error tone only when nothing was hidden.
// Rows pile up across the cases.
TEST_F(HiddenFilesScreen, HideFilesCountsFailuresAndGoesOn) {
    open();
    EXPECT_TRUE(showsEmptyState());
    EXPECT_TRUE(rows().empty());

    const struct {
        const char* name;
        std::vector<std::string> files; // "missing..." is never made: it cannot be moved
        QString summary;
        selvarin::ui::MessageTone tone;
    } cases[] = {
        {"one of three fails",
         {"a/one.txt", "missing.txt", "b/three.txt"},
         "Successfully hidden 2 file(s), failed to hide 1 file(s)",
         selvarin::ui::MessageTone::success},
        {"the only file fails",
         {"missing-too.txt"},
         "Successfully hidden 0 file(s), failed to hide 1 file(s)",
         selvarin::ui::MessageTone::error},
        {"all hidden",
         {"c/four.txt"},
         "Successfully hidden 1 file(s)",
         selvarin::ui::MessageTone::success},
    };
    // Runs 2, 2, 3 over the cases, because rows from earlier cases stay listed.
    std::size_t hiddenSoFar = 0;
    for (const auto& c : cases) {
        QStringList picked;
        for (const std::string& file : c.files) {
            // Missing paths are only named, never created.
            picked << (file.starts_with("missing") ? QString::fromStdString(dir.file(file))
                                                   : make(file));
        }
        script.fileAnswers.push_back(picked);
        // Cleared so that only this click's progress texts are compared.
        script.progress.clear();
        // The files go as one batch: each position counts the files finished so far.
        click("hideFilesButton");

        QStringList expectedProgress;
        // Counts from 0 to n inclusive, so three files give five texts from "0 / 3" to "3 / 3"; n
        // + 1 entries in all.
        for (qsizetype i = 0; i <= picked.size(); ++i) {
            expectedProgress
                << QStringLiteral("Hiding files...: Processing: %1 / %2").arg(i).arg(picked.size());
        }
        EXPECT_EQ(script.progress, expectedProgress) << c.name;
        EXPECT_FALSE(script.progressOpen);
        EXPECT_EQ(host.messageBar->text(), c.summary) << c.name;
        EXPECT_EQ(host.messageBar->tone(), c.tone) << c.name;
        for (const QString& file : picked) {
            if (!file.contains("missing")) {
                EXPECT_FALSE(QFileInfo::exists(file)) << file.toStdString();
                ++hiddenSoFar;
            }
        }
        // Every file that was made is gone from its folder and adds one row.
        EXPECT_EQ(rows().size(), hiddenSoFar) << c.name;
    }
    EXPECT_FALSE(showsEmptyState());
    const auto listed = rows();
    ASSERT_EQ(listed.size(), 3u);
    // The title is the bare file name, and the subtitle is the full original path.
    EXPECT_EQ(listed[0],
              std::make_pair(QString("one.txt"), QString::fromStdString(dir.file("a/one.txt"))));
    EXPECT_EQ(listed[2].first, "four.txt") << "in registry order";

    // Cancelling the picker changes nothing and shows nothing.
    script.progress.clear();
    // Hidden first, so any text checked afterwards comes from this click.
    host.messageBar->hide();
    click("hideFilesButton");
    EXPECT_TRUE(script.progress.isEmpty());
    EXPECT_EQ(host.messageBar->text(), "");
    EXPECT_EQ(registry().size(), 3u);
}

// A folder hide walks every depth, counts four files and hides three of them, because one is
// deleted after the walk. All folders stay, empty ones included.
TEST_F(HiddenFilesScreen, HideFolderHidesEveryFileAtEveryDepthAndKeepsTheFolders) {
    const QString root = QString::fromStdString((dir.path() / "tree").string());
    std::map<QString, QString> pathByName;
    for (const char* file :
         {"tree/top.txt", "tree/a/middle.txt", "tree/a/b/deep.txt", "tree/a/b/c/deeper.txt"}) {
        const QString path = make(file);
        // Keyed by bare name, which is unique across this tree.
        pathByName[QFileInfo(path).fileName()] = path;
    }
    // Folders holding no files, to check they survive the hide.
    fs::create_directories(dir.path() / "tree" / "empty" / "inside");
    open();

    // A file goes away once the folder was walked, before the batch starts: that one fails,
    // the rest go on.
    QString vanished;
    // The hook sees every progress text; at "0 / 4" the walk has already counted the file, so
    // deleting it then makes exactly one move fail.
    script.onProgress = [&](const QString&, const QString& text) {
        if (text == "Processing: 0 / 4") {
            vanished = pathByName.at("middle.txt");
            fs::remove(vanished.toStdString());
        }
    };
    script.folderAnswers.push_back(root);
    click("hideFolderButton");
    // Cleared so that later clicks are not affected.
    script.onProgress = nullptr;

    EXPECT_EQ(script.asked.last(), "Select folder to hide all files in");
    EXPECT_EQ(host.messageBar->text(), "Processed 4 files: 3 hidden, 1 failed");
    ASSERT_FALSE(vanished.isEmpty());
    // At least the scanning text, the 0 / 4 text and one text per file, four files, make six.
    ASSERT_GE(script.progress.size(), 6);
    EXPECT_EQ(script.progress[0], "Hiding files in folder...: Scanning folder...");
    EXPECT_EQ(script.progress[1], "Hiding files in folder...: Processing: 0 / 4");
    // Per-file texts carry more after a newline, so only their start is compared.
    EXPECT_TRUE(script.progress[2].startsWith("Hiding files in folder...: Processing: 1 / 4\n"));
    EXPECT_TRUE(
        script.progress.last().startsWith("Hiding files in folder...: Processing: 4 / 4\n"));
    EXPECT_FALSE(script.progressOpen);

    QStringList hiddenOriginals;
    // Each registry entry pairs the stored path with the original path, and each stored file must
    // exist.
    for (const auto& [stored, original] : registry()) {
        hiddenOriginals << original;
        EXPECT_TRUE(QFileInfo::exists(stored));
    }
    // Both sides are sorted, because registry order and name order need not match.
    hiddenOriginals.sort();
    QStringList expected;
    for (const auto& [name, path] : pathByName) {
        if (path != vanished) {
            expected << path;
        }
        // Every original is gone, the vanished one included.
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    }
    expected.sort();
    EXPECT_EQ(hiddenOriginals, expected);
    EXPECT_EQ(rows().size(), 3u);
    for (const char* folder : {"tree", "tree/a/b/c", "tree/empty/inside"}) {
        EXPECT_TRUE(fs::is_directory(dir.path() / folder)) << folder;
    }
}

// Folders with no files report zero counts, a missing folder gets its own message, and an empty
// answer shows nothing. Each case ends with the progress closed and nothing hidden.
TEST_F(HiddenFilesScreen, HideFolderWithNothingToHide) {
    fs::create_directories(dir.path() / "empty");
    fs::create_directories(dir.path() / "only folders" / "x" / "y");
    open();
    const struct {
        QString folder;
        QString message;
    } cases[] = {
        {QString::fromStdString(dir.file("empty")), "Processed 0 files: 0 hidden, 0 failed"},
        {QString::fromStdString(dir.file("only folders")), "Processed 0 files: 0 hidden, 0 failed"},
        {QString::fromStdString(dir.file("not there")), "Selected directory does not exist"},
        {QString(), ""}, // the picker cancelled
    };
    for (const auto& c : cases) {
        // Hidden before each case, so every expected message comes from that case alone.
        host.messageBar->hide();
        script.folderAnswers.push_back(c.folder);
        click("hideFolderButton");
        EXPECT_EQ(host.messageBar->text(), c.message) << c.folder.toStdString();
        EXPECT_FALSE(script.progressOpen);
    }
    EXPECT_TRUE(registry().empty());
    EXPECT_TRUE(showsEmptyState());
}

TEST_F(HiddenFilesScreen, HideFolderLeavesTheStorageFolderAlone) {
    // Hiding the documents folder, which holds the storage folder: what is hidden stays as it
    // is, and only the new file joins it.
    const QString earlier = make("earlier.txt");
    finish(service.hideFile(earlier));
    // The parent of the storage folder, so the hide below walks across the storage folder itself.
    const QString documents = QFileInfo(AppPaths::storageFolder()).absolutePath();
    const QString fresh = documents + "/fresh.txt";
    writeFile(fresh.toStdString(), std::string("fresh"));
    open();
    script.folderAnswers.push_back(documents);
    click("hideFolderButton");
    // Only fresh.txt is counted, so the files already in the storage folder are not walked or
    // hidden again.
    EXPECT_EQ(host.messageBar->text(), "Processed 1 files: 1 hidden, 0 failed");
    const HiddenFilesMap hidden = registry();
    ASSERT_EQ(hidden.size(), 2u);
    // Registry order follows hiding order: the earlier file comes first.
    EXPECT_EQ(hidden[0].second, earlier);
    EXPECT_EQ(hidden[1].second, fresh);
}

// Restores by the row button into a deleted folder, by a row click when the stored file is
// missing, and again when a new file sits at the original path. Each failure keeps its row.
TEST_F(HiddenFilesScreen, RestoringByButtonOrRowAndFailures) {
    const QString first = make("one/report.txt", "first");
    const QString second = make("two/report.txt", "second");
    const QString third = make("three/gone.txt", "third");
    for (const QString& file : {first, second, third}) {
        finish(service.hideFile(file));
    }
    open();
    const auto listed = rows();
    ASSERT_EQ(listed.size(), 3u);
    // Two rows can share a title; only the subtitle tells them apart.
    EXPECT_EQ(listed[0].first, listed[1].first) << "the same name in two folders";
    EXPECT_NE(listed[0].second, listed[1].second);
    EXPECT_EQ(listed[1].second, second);

    // The restore button; the original folder was deleted meanwhile and comes back.
    fs::remove_all(dir.path() / "one");
    auto* list = visible<QListWidget>(page, "hiddenFilesList");
    ASSERT_NE(list, nullptr);
    auto* restore = list->itemWidget(list->item(0))->findChild<QAbstractButton*>("restoreButton");
    EXPECT_EQ(restore->toolTip(), "Restore File");
    clickThroughWindow(restore);
    settle();
    // The restored file holds its original content, so the deleted folder was made again.
    EXPECT_EQ(readFile(first.toStdString()), (Bytes{'f', 'i', 'r', 's', 't'}));
    EXPECT_EQ(host.messageBar->text(), "File restored successfully: report.txt");
    EXPECT_EQ(host.messageBar->tone(), selvarin::ui::MessageTone::success);
    EXPECT_EQ(script.progress, QStringList{"Restoring file...: report.txt"});
    EXPECT_FALSE(script.progressOpen);
    ASSERT_EQ(rows().size(), 2u);

    // A click anywhere on a row; its stored file has gone, so it fails and stays listed.
    const QString thirdStored = registry()[1].first;
    fs::remove(thirdStored.toStdString());
    list = visible<QListWidget>(page, "hiddenFilesList");
    ASSERT_NE(list, nullptr);
    clickRow(1);
    settle();
    EXPECT_EQ(host.messageBar->text(),
              "Error restoring file: Exception: Secure file does not exist");
    EXPECT_EQ(host.messageBar->tone(), selvarin::ui::MessageTone::error);
    EXPECT_FALSE(script.progressOpen);
    EXPECT_EQ(rows().size(), 2u);

    // A file that took the original's place is never overwritten.
    make("two/report.txt", "newer");
    list = visible<QListWidget>(page, "hiddenFilesList");
    clickThroughWindow(
        list->itemWidget(list->item(0))->findChild<QAbstractButton*>("restoreButton"));
    settle();
    EXPECT_TRUE(host.messageBar->text().startsWith("Error restoring file: "));
    EXPECT_EQ(readFile(second.toStdString()), (Bytes{'n', 'e', 'w', 'e', 'r'}));
    EXPECT_EQ(rows().size(), 2u);
}

// Depth 2 is the host's base page plus this screen; back pops it, and the QPointer turns null once
// the screen is deleted.
TEST_F(HiddenFilesScreen, BackControlPopsTheScreen) {
    open();
    ASSERT_EQ(host.navigator->depth(), 2);
    auto* back = visible<QAbstractButton>(page, "appBarBack");
    ASSERT_NE(back, nullptr);
    clickThroughWindow(back);
    ASSERT_TRUE(eventually([&] { return page.isNull(); }));
    EXPECT_EQ(host.navigator->depth(), 1);
}

// Ctrl and Shift clicks build a pick without restoring. Enter asks once about the whole pick,
// which is declined here. A later restore button on a picked row, confirmed, restores every picked
// row and reports failures one by one.
TEST_F(HiddenFilesScreen, SeveralPickedRowsAreRestoredAfterOneConfirmation) {
    const QStringList originals{make("a/one.txt", "1"), make("b/two.txt", "2"),
                                make("c/three.txt", "3"), make("d/four.txt", "4")};
    for (const QString& file : originals) {
        finish(service.hideFile(file));
    }
    open();
    ASSERT_EQ(rows().size(), 4u);

    // Ctrl and Shift pick rows without restoring; Enter on a picked row asks about all of them.
    clickRow(1, Qt::ControlModifier);
    // Shift extends from row 1 to row 3, so three rows are picked.
    clickRow(3, Qt::ShiftModifier);
    EXPECT_EQ(registry().size(), 4u) << "picking restores nothing";
    auto* list = visible<QListWidget>(page, "hiddenFilesList");
    EXPECT_EQ(list->selectedItems().size(), 3);
    host.window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&host.window));
    list->setFocus();
    // The key goes through the window handle to the focused list, as a real key press would.
    QTest::keyClick(host.window.windowHandle(), Qt::Key_Return);
    settle();
    ASSERT_EQ(script.dialogs.size(), 1u);
    EXPECT_EQ(script.dialogs[0].title, "Restore Files?");
    EXPECT_EQ(script.dialogs[0].blocks[0].text, "Restore these 3 files to where they came from?");
    EXPECT_EQ(script.dialogs[0].blocks[1].text,
              "• " + originals[1] + "\n• " + originals[2] + "\n• " + originals[3]);
    EXPECT_EQ(registry().size(), 4u) << "declined: nothing changes";
    list = visible<QListWidget>(page, "hiddenFilesList");
    EXPECT_EQ(list->selectedItems().size(), 3) << "the pick outlives the redraw";

    // The restore button of a picked row restores them all; one fails.
    clickRow(2, Qt::ControlModifier);
    clickRow(0, Qt::ControlModifier);
    fs::remove(registry()[1].first.toStdString()); // the stored copy of two.txt is gone
    // One yes, for the confirmation; the earlier dialog got none and was declined.
    script.yesNoAnswers = {true};
    clickThroughWindow(
        list->itemWidget(list->item(3))->findChild<QAbstractButton*>("restoreButton"));
    settle();
    // The declined confirmation, this confirmation and the results report make three dialogs.
    ASSERT_EQ(script.dialogs.size(), 3u);
    EXPECT_EQ(script.dialogs[1].blocks[1].text,
              "• " + originals[0] + "\n• " + originals[1] + "\n• " + originals[3]);
    const auto& report = script.dialogs[2];
    EXPECT_EQ(report.title, "Restore Results");
    ASSERT_EQ(report.blocks.size(), 4u);
    EXPECT_EQ(report.blocks[0].text, "Restored 2 files");
    EXPECT_EQ(report.blocks[1].text, "• " + originals[0] + "\n• " + originals[3]);
    EXPECT_EQ(report.blocks[2].text, "Failed to restore 1 file");
    EXPECT_EQ(report.blocks[3].text,
              "• " + originals[1] + ": Exception: Secure file does not exist");
    // One failure among three picked rows gives error tone.
    EXPECT_EQ(host.messageBar->text(), "Error restoring 1 of 3 files");
    EXPECT_EQ(host.messageBar->tone(), selvarin::ui::MessageTone::error);
    EXPECT_FALSE(script.progressOpen);
    EXPECT_EQ(readFile(originals[0].toStdString()), (Bytes{'1'}));
    EXPECT_EQ(readFile(originals[3].toStdString()), (Bytes{'4'}));
    // Left are two.txt, which failed, and three.txt, which was never picked.
    const auto left = rows();
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].second, originals[1]);
    EXPECT_EQ(left[1].second, originals[2]);
}
