/*
 * Drives the encrypted-files browser through whole user flows against real containers in temporary
 * folders, checking what it lists, asks, says and leaves on disk. Each test starts a browser
 * coroutine, waits for the dialog it pushes onto the shown navigator by object name, clicks
 * through that dialog and then runs the task to its end with finish(). The scripted prompts both
 * answer questions from queued answers and record what was asked, reported and whether progress
 * stayed open. The system temporary folder is listed before and compared after, and the failed-key
 * count is read back from the preference store shared with the decrypt flow.
 */
#include "screens/browser/BrowserFixture.h"

#include "services/files/OpenedPlaintextFiles.h"

#include "support/Eventually.h"
#include "support/FakeProgram.h"

#include "platform/DefaultApplication.h"

#include <QDateTime>
#include <QFileInfo>

using namespace selvarin;
using namespace selvarin::testing;
using screens::EncryptedFilesBrowser;
using services::HiddenFilesService;
namespace fs = std::filesystem;

namespace {

// One message covers every failed view in these tests: a wrong key, a file that is no container
// and a path with no file.
const QString decryptError = "Error decrypting file: The key might be incorrect";
// The fake openers here end at once: the wait never runs out.
const std::chrono::milliseconds handOver = selvarin::services::Timings{}.openerHandOver;
// Prompts record each question as title and text joined by a colon, so these match the key prompt
// and the yes/no offer of the last key that opened a file.
const QString keyQuestion = "Encryption Key: Enter the encryption key for this file:";
const QString lastKeyQuestion = "Use Last Key?: Would you like to try the last key you used?";

// Base members are built before browser, so the services, opened-file list, navigator and scripted
// prompts it is given already exist.
class Browser : public BrowserFixture {
protected:
    EncryptedFilesBrowser browser{services, openedFiles, navigator, prompts,
                                  platform::DefaultApplication::system(handOver)};

    void load() { finish(browser.loadEncryptedFiles()); }
    // Reads the failed-attempt counter the browser keeps in the preference store; an unset key
    // counts as zero.
    qint64 failedAttempts() {
        return env.store.getInt(records::keys::decryptionFailedAttempts).value_or(0);
    }

    // Views the container and, once the viewer is up, lets act() handle it.
    void view(const QString& container, const std::function<void(QWidget*)>& act) {
        // The task is started before the wait so the viewer it pushes can be found; when none
        // appears, as after a wrong key, act is skipped and finish still runs the flow to its end.
        QCoro::Task<void> flow = browser.viewEncryptedFile(container);
        if (QWidget* viewer = waitForDialog("fileViewerDialog")) {
            act(viewer);
        }
        finish(std::move(flow));
    }
    void viewAndCancel(const QString& container) {
        view(container, [](QWidget* viewer) { click(viewer, "cancelButton"); });
    }

    // The confirmation dialog must name the file by its base name; cancelButton leaves everything
    // as it was, deleteButton goes through with it.
    void deleteWithAnswer(const QString& container, const char* button) {
        QCoro::Task<void> flow = browser.deleteEncryptedFile(container);
        QWidget* dialog = waitForDialog("deleteFileDialog");
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(labelText(dialog, "fileName"), QFileInfo(container).fileName());
        click(dialog, button);
        finish(std::move(flow));
    }
};

} // namespace

// Hand-made entries come first in the order added, then each watched folder's finds; a path
// already listed is not repeated, so containers reached through both made and made/sub appear
// once.
TEST_F(Browser, ListsHandMadeAndWatchedContainersOnceLessHiddenOnes) {
    const QString made = makeContainer("made/a.txt", "a");
    const QString madeTwice = makeContainer("made/b.txt", "b");
    services.manuallyEncryptedFiles().add(made);
    services.manuallyEncryptedFiles().add(madeTwice);
    // Listed by hand but never written, so it is left out of the listing.
    services.manuallyEncryptedFiles().add(path("made/gone.txt.encrypted"));

    const QString watchedInMade = makeContainer("made/sub/c.txt", "c");
    const QString deep = makeContainer("watched/x/y/d.txt", "d");
    // Picked up for its ending alone, upper case included, though its content is no container;
    // plain.txt beside it is not.
    writeFile(dir.file("watched/e.ENCRYPTED"), "not even a container: the name decides");
    writeFile(dir.file("watched/plain.txt"), "p");

    // A hidden container, and a new one written where it used to be.
    const QString hiddenAgain = makeContainer("watched/h.txt", "old");
    // Hiding moves the container away, so makeContainer can write a new one at the same path; that
    // path stays out of the list even though it is also listed by hand.
    finish(services.hiddenFiles().hideFile(hiddenAgain));
    ASSERT_EQ(makeContainer("watched/h.txt", "new"), hiddenAgain);
    services.manuallyEncryptedFiles().add(hiddenAgain);

    auto& watcher = services.autoEncryption();
    finish(watcher.addFolder(path("watched"), "k1"));
    // A folder that does not exist is watched too, to show it is skipped without an error line on
    // the console.
    finish(watcher.addFolder(path("does-not-exist"), "k2"));
    finish(watcher.addFolder(path("made"), "k3"));
    // made and made/sub overlap, so watchedInMade is reached twice during the load.
    finish(watcher.addFolder(path("made/sub"), "k4"));

    const QStringList consoleBefore = prompts.messages;
    ::testing::internal::CaptureStdout();
    load();
    const std::string console = ::testing::internal::GetCapturedStdout();

    EXPECT_FALSE(browser.isLoading());
    EXPECT_EQ(browser.files(),
              (QStringList{made, madeTwice, path("watched/e.ENCRYPTED"), deep, watchedInMade}));
    EXPECT_EQ(console.find("Error scanning"), std::string::npos)
        << "a missing watched folder is skipped silently";
    EXPECT_TRUE(prompts.messages.isEmpty());

    // Containers found by a scan are dropped again by a reload unless a source still has them.
    TempDir other;
    // Scanning another folder adds s.encrypted; the following load rebuilds the list from its
    // sources, so only the five containers remain.
    writeFile(other.file("s.encrypted"), "x");
    prompts.folderAnswers.push_back(QString::fromStdString(other.path().string()));
    finish(browser.scanDirectory());
    EXPECT_TRUE(browser.files().contains(QString::fromStdString(other.file("s.encrypted"))));
    load();
    EXPECT_EQ(browser.files().size(), 5);
}

TEST_F(Browser, ViewingLeavesNoPlaintextAnywhereAndRemembersTheKey) {
    // Not text and no image: offered for opening only.
    const Bytes binary = randomData(1536, 7);
    const std::string content(binary.begin(), binary.end());
    // keepOriginal leaves report.docx beside the container, which lets the test show viewing
    // neither writes nor removes anything there.
    const QString container = makeContainer("report.docx", content, "right key", true);
    const auto besideBefore = listFolder(dir.path());
    const QStringList tempBefore = temporaryFolder();

    prompts.keyAnswers = {QString("right key")};
    view(container, [&](QWidget* viewer) {
        // A file that is neither text nor image gets the viewer that only offers to open it with
        // the default application.
        EXPECT_EQ(viewer->windowTitle(), "Open with Default Application");
        EXPECT_EQ(labelText(viewer, "fileName"), "File: report.docx");
        EXPECT_EQ(labelText(viewer, "fileSize"), "Size: 1.5 KB");
        // Checked while the viewer is still up: decryption wrote nothing to the temporary folder
        // and the progress dialog has closed.
        EXPECT_EQ(temporaryFolder(), tempBefore) << "the plaintext is only in memory by now";
        EXPECT_FALSE(prompts.progressOpen) << "the progress dialog is closed";
        click(viewer, "cancelButton");
    });
    // Exactly one key question and one progress line for the whole view.
    EXPECT_EQ(prompts.asked, QStringList{keyQuestion});
    EXPECT_EQ(prompts.progress, QStringList{": Decrypting file..."});
    EXPECT_EQ(listFolder(dir.path()), besideBefore) << "nothing made or removed beside it";
    EXPECT_EQ(readFile(dir.file("report.docx")), Bytes(content.begin(), content.end()))
        << "the original next to the container is untouched";
    EXPECT_EQ(temporaryFolder(), tempBefore);
    // The key that opened the container is cached for that path for the rest of the session.
    EXPECT_TRUE(browser.hasCachedKey(container));
    EXPECT_EQ(browser.cachedKeyCount(), 1);

    prompts.asked.clear();
    viewAndCancel(container);
    EXPECT_TRUE(prompts.asked.isEmpty()) << "a second view asks for no key";
    EXPECT_EQ(temporaryFolder(), tempBefore);
}

TEST_F(Browser, WrongKeyIsForgottenAndLeavesNothingBehind) {
    const QString container = makeContainer("secret.txt", "top secret");
    const auto besideBefore = listFolder(dir.path());
    const QStringList tempBefore = temporaryFolder();

    prompts.keyAnswers = {QString("wrong key")};
    ::testing::internal::CaptureStdout();
    // With a wrong key no viewer is pushed, so the flow is finished directly instead of through
    // view().
    finish(browser.viewEncryptedFile(container));
    // Console output was captured to show the failure cause is logged while the key typed is not.
    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(prompts.messages, QStringList{decryptError});
    EXPECT_FALSE(prompts.progressOpen);
    EXPECT_EQ(visibleDialog("fileViewerDialog"), nullptr);
    EXPECT_FALSE(browser.hasCachedKey(container));
    EXPECT_FALSE(browser.hasLastUsedKey()) << "a wrong key is never offered again";
    EXPECT_EQ(failedAttempts(), 1) << "counted as in the decrypt flow";
    EXPECT_EQ(temporaryFolder(), tempBefore);
    EXPECT_EQ(listFolder(dir.path()), besideBefore);
    EXPECT_NE(console.find("Invalid password"), std::string::npos) << "the cause on the console";
    EXPECT_EQ(console.find("wrong key"), std::string::npos) << "but never the key";

    // The next view asks for a key again; the right one opens it and becomes the last key.
    prompts.asked.clear();
    // The empty answer is refused and counted by the scripted prompt, so only one key question is
    // recorded; no last-key offer comes first because the wrong key was never kept as last key.
    prompts.keyAnswers = {QString(""), QString("right key")};
    viewAndCancel(container);
    EXPECT_EQ(prompts.asked, QStringList{keyQuestion});
    EXPECT_EQ(prompts.refusedEmptyKeys, 1);
    EXPECT_TRUE(browser.hasCachedKey(container));
    EXPECT_TRUE(browser.hasLastUsedKey());
    EXPECT_EQ(failedAttempts(), 0) << "a key that opened a file resets the count";

    // Not a container at all, and a container that vanished: the same message, nothing left.
    writeFile(dir.file("fake.encrypted"), std::string(200, 'x'));
    // yesNoAnswers accepts the offer of the last key, now the right one; each broken path still
    // fails with the decrypt message and leaves the failed-attempt count at zero.
    for (const QString& broken : {path("fake.encrypted"), path("vanished.encrypted")}) {
        prompts.messages.clear();
        prompts.yesNoAnswers = {true};
        finish(browser.viewEncryptedFile(broken));
        EXPECT_EQ(prompts.messages, QStringList{decryptError});
        EXPECT_EQ(temporaryFolder(), tempBefore);
        EXPECT_EQ(failedAttempts(), 0) << "a broken file is no wrong key";
    }
}

// Three wrong keys in a row reach the limit that blocks access for five minutes, as in the decrypt
// flow.
TEST_F(Browser, WrongKeysBlockViewingAsTheyBlockDecrypting) {
    const QString container = makeContainer("secret.txt", "top secret");
    for (const char* wrong : {"w1", "w2", "w3"}) {
        prompts.keyAnswers = {QString(wrong)};
        finish(browser.viewEncryptedFile(container));
    }
    EXPECT_EQ(failedAttempts(), 3);
    EXPECT_EQ(prompts.messages.last(), "Too many failed attempts. Access blocked for 5 minutes.");

    // During the block no key is asked for or tried, not even the right one.
    prompts.asked.clear();
    // The right key is queued but never taken during the block.
    prompts.keyAnswers = {QString("right key")};
    finish(browser.viewEncryptedFile(container));
    EXPECT_TRUE(prompts.asked.isEmpty());
    EXPECT_EQ(prompts.messages.last(),
              "Access blocked. Please wait 5 minute(s) before trying again.");
    EXPECT_EQ(failedAttempts(), 3);
    EXPECT_EQ(visibleDialog("fileViewerDialog"), nullptr);

    // Once the block is over, the right key opens the file again.
    env.store.setInt(records::keys::lastDecryptionFailureTime,
                     QDateTime::currentMSecsSinceEpoch() - 300'000);
    // The last failure was moved 300'000 ms, the five minutes of the block, into the past, so this
    // view is allowed again and the right key resets the count.
    viewAndCancel(container);
    EXPECT_EQ(prompts.asked, QStringList{keyQuestion});
    EXPECT_TRUE(browser.hasLastUsedKey());
    EXPECT_EQ(failedAttempts(), 0);
}

TEST_F(Browser, ClearingKeysForgetsTheLastKeyToo) {
    const QString first = makeContainer("one.txt", "1");
    const QString second = makeContainer("two.txt", "2");
    prompts.keyAnswers = {QString("right key")};
    viewAndCancel(first);
    prompts.asked.clear();
    prompts.yesNoAnswers = {true};
    // The second file is offered the key that opened the first; accepting it opens the file and
    // caches the key for it as well, giving two cached keys.
    viewAndCancel(second);
    EXPECT_EQ(prompts.asked, QStringList{lastKeyQuestion}) << "the key that opened a file";
    EXPECT_EQ(browser.cachedKeyCount(), 2) << "the last key, once tried, is kept for the file";

    // manageKeys waits on its dialog, so the task is kept and finished only after the clear button
    // is clicked.
    QCoro::Task<void> manage = browser.manageKeys();
    QWidget* dialog = waitForDialog("sessionKeysDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(labelText(dialog, "message").startsWith("You have 2 encryption keys cached"));
    click(dialog, "clearKeysButton");
    finish(std::move(manage));
    EXPECT_EQ(browser.cachedKeyCount(), 0);
    EXPECT_EQ(prompts.messages.last(), "All session keys cleared");

    // Clearing the session keys also drops the last-used key, so nothing can be offered
    // afterwards.
    EXPECT_FALSE(browser.hasLastUsedKey());

    prompts.asked.clear();
    prompts.keyAnswers = {QString("right key")};
    viewAndCancel(first);
    EXPECT_EQ(prompts.asked, QStringList{keyQuestion}) << "no key is left to offer";
    EXPECT_TRUE(browser.hasCachedKey(first));
}

TEST_F(Browser, SavesADecryptedCopyWhileTheViewerStaysOpen) {
    const QString container = makeContainer("photo.png", "pixels");
    fs::create_directories(dir.path() / "out");
    writeFile(dir.file("out/photo.png"), "an older file of that name");
    prompts.keyAnswers = {QString("right key")};
    // The three save answers overwrite an existing file, point into a folder that does not exist,
    // and cancel.
    prompts.saveAnswers = {path("out/photo.png"), path("missing-folder/photo.png"), QString()};
    view(container, [&](QWidget* viewer) {
        // Each save ends before the next starts: saved, failed, cancelled (which says nothing).
        const qsizetype messagesAfter[] = {1, 2, 2};
        // Each save must be asked and finished before the next click, so the loop waits for the
        // i+1-th save question and the message count expected after it.
        for (int i = 0; i < 3; ++i) {
            click(viewer, "saveButton");
            EXPECT_TRUE(eventually([&] {
                return prompts.asked.count("Save decrypted file as: photo.png") == i + 1 &&
                       prompts.messages.size() == messagesAfter[i];
            }));
        }
        // Posted events get a chance to run before the viewer's visibility is checked.
        EXPECT_TRUE(afterPostedEvents());
        EXPECT_TRUE(viewer->isVisible()) << "saving keeps the viewer open";
        click(viewer, "cancelButton");
    });
    // Index 0 is the key question, so the three save questions follow it.
    EXPECT_EQ(prompts.asked.mid(1, 3), QStringList(3, "Save decrypted file as: photo.png"));
    ASSERT_EQ(prompts.messages.size(), 2) << "a cancelled save says nothing";
    EXPECT_EQ(prompts.messages[0], "File saved successfully");
    EXPECT_TRUE(prompts.messages[1].startsWith("Error saving file: FileSystemException: "))
        << prompts.messages[1].toStdString();
    const Bytes saved = readFile(dir.file("out/photo.png"));
    // The older file at out/photo.png was overwritten with the plaintext.
    EXPECT_EQ(std::string(saved.begin(), saved.end()), "pixels");
}

TEST_F(Browser, OpeningHandsAPrivateCopyToTheDesktopAndRemovesItAfterwards) {
    const QString container = makeContainer("notes.md", "# notes");
    TempDir tools;
    const QStringList tempBefore = temporaryFolder();
    const std::string seen = tools.file("seen");
    const std::string exitCode = tools.file("exit-code");
    // The fake xdg-open records the path it got, copies the file and exits with the code stored in
    // exit-code, so each view picks how the opener ends by rewriting that file.
    FakeProgram xdgOpen(tools, "xdg-open",
                        "echo \"$1\" > " + shellQuote(seen + ".path") + "\ncp \"$1\" " +
                            shellQuote(seen) + "\nexit $(cat " + shellQuote(exitCode) + ")");
    prompts.keyAnswers = {QString("right key")};

    writeFile(exitCode, "0");
    view(container, [](QWidget* viewer) { click(viewer, "openButton"); });
    EXPECT_EQ(prompts.messages, QStringList{"File opened successfully!"});
    EXPECT_EQ(prompts.messageTones.last(), selvarin::ui::MessageTone::success);
    const Bytes seenBytes = readFile(seen);
    EXPECT_EQ(std::string(seenBytes.begin(), seenBytes.end()), "# notes");
    const Bytes openedPathBytes = readFile(seen + ".path");
    const QString opened =
        QString::fromStdString(std::string(openedPathBytes.begin(), openedPathBytes.end()))
            .trimmed();
    // Each opened copy lives in its own folder under the temporary path, named with the
    // selvarin-open- prefix, and keeps the plain file name.
    EXPECT_TRUE(opened.startsWith(QDir::tempPath() + "/selvarin-open-")) << opened.toStdString();
    EXPECT_TRUE(opened.endsWith("/notes.md"));
    // 0x0077 masks every group and other permission bit in Qt's permission flags, so none may be
    // set on that folder.
    EXPECT_EQ(QFileInfo(QFileInfo(opened).absolutePath()).permissions() & 0x0077, 0)
        << "only its owner can enter the folder";
    EXPECT_TRUE(QFileInfo::exists(opened)) << "kept while the application reads it";
    // Listing with one opened copy in place, the baseline for the refusals below.
    const QStringList withOpenedCopy = temporaryFolder();

    const struct {
        const char* code;
        const char* message;
    } refusals[] = {{"2", "File not found"},
                    {"3", "No application found to open this file type"},
                    {"4", "The action failed"}};
    // Each exit code maps to its own error message; a refused copy is deleted at once, so the
    // listing keeps only the first copy.
    for (const auto& refusal : refusals) {
        writeFile(exitCode, refusal.code);
        prompts.messages.clear();
        view(container, [](QWidget* viewer) { click(viewer, "openButton"); });
        EXPECT_EQ(prompts.messages, QStringList{refusal.message});
        EXPECT_EQ(prompts.messageTones.last(), selvarin::ui::MessageTone::error);
        EXPECT_EQ(temporaryFolder(), withOpenedCopy) << "removed at once";
    }

    // Files still open when the application quits go with it.
    writeFile(exitCode, "0");
    view(container, [](QWidget* viewer) { click(viewer, "openButton"); });
    // The first successful copy and this one are both still tracked.
    EXPECT_EQ(openedFiles.count(), 2);
    // What quitting the application emits; the signal is private to the application.
    ASSERT_TRUE(QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit"));
    // Every opened copy and its folder are gone, so the temporary folder is back to how it was
    // before the test.
    EXPECT_EQ(temporaryFolder(), tempBefore);
    EXPECT_EQ(openedFiles.count(), 0);
}

namespace {

// Opened copies that live a tenth of a second.
class BrowserOfShortLivedCopies : public BrowserFixture {
protected:
    // Timings are built in a lambda because the base class takes them in its constructor; only the
    // opened-file lifetime changes, to 100 ms.
    BrowserOfShortLivedCopies()
        : BrowserFixture([] {
            selvarin::services::Timings timings = testTimings();
            timings.openedFileLifetime = std::chrono::milliseconds(100);
            return timings;
        }()) {}

    // Declared here because this fixture derives from BrowserFixture, not from Browser.
    EncryptedFilesBrowser browser{services, openedFiles, navigator, prompts,
                                  platform::DefaultApplication::system(handOver)};
};

} // namespace

TEST_F(BrowserOfShortLivedCopies, AnOpenedCopyAndItsFolderGoAfterTheirLifetime) {
    const QString container = makeContainer("notes.md", "# notes");
    TempDir tools;
    const QStringList tempBefore = temporaryFolder();
    const std::string seen = tools.file("seen");
    FakeProgram xdgOpen(tools, "xdg-open", "cp \"$1\" " + shellQuote(seen));
    prompts.keyAnswers = {QString("right key")};
    QCoro::Task<void> flow = browser.viewEncryptedFile(container);
    QWidget* viewer = waitForDialog("fileViewerDialog");
    ASSERT_NE(viewer, nullptr);
    click(viewer, "openButton");
    finish(std::move(flow));
    EXPECT_EQ(prompts.messages, QStringList{"File opened successfully!"});
    const Bytes seenBytes = readFile(seen);
    EXPECT_EQ(std::string(seenBytes.begin(), seenBytes.end()), "# notes");
    // No quit is signalled here: the copy is dropped only because its 100 ms lifetime ran out.
    EXPECT_TRUE(eventually([&] { return openedFiles.count() == 0; }));
    EXPECT_EQ(temporaryFolder(), tempBefore) << "the copy and its folder are gone";
}

TEST_F(Browser, DeletingUpdatesListKeysHandMadeListAndOnlyADeadRegistryEntry) {
    const QString container = makeContainer("a.txt", "a");
    services.manuallyEncryptedFiles().add(container);
    load();
    prompts.keyAnswers = {QString("right key")};
    viewAndCancel(container);
    ASSERT_TRUE(browser.hasCachedKey(container));

    // Cancelling deletes nothing and shows no message.
    deleteWithAnswer(container, "cancelButton");
    EXPECT_TRUE(QFileInfo::exists(container));
    EXPECT_TRUE(prompts.messages.isEmpty());

    // The registry names this path for a file whose stored copy is gone.
    finish(services.hiddenFiles().hideFile(container));
    auto registry = finish(services.hiddenFiles().getHiddenFiles());
    ASSERT_EQ(registry.size(), 1u);
    fs::remove(registry[0].first.toStdString());
    ASSERT_EQ(makeContainer("a.txt", "again"), container);

    // Deleting removes the file, its row, its cached key, its hand-made entry and the dead
    // registry entry.
    deleteWithAnswer(container, "deleteButton");
    EXPECT_EQ(prompts.messages, QStringList{"File deleted successfully"});
    EXPECT_FALSE(QFileInfo::exists(container));
    EXPECT_FALSE(browser.files().contains(container));
    EXPECT_FALSE(browser.hasCachedKey(container));
    EXPECT_FALSE(services.manuallyEncryptedFiles().paths().contains(container));
    EXPECT_TRUE(finish(services.hiddenFiles().getHiddenFiles()).empty());

    // A hidden file still in storage keeps its entry: deleting another file at its old place
    // must not make it impossible to restore.
    const QString again = makeContainer("b.txt", "b");
    finish(services.hiddenFiles().hideFile(again));
    ASSERT_EQ(makeContainer("b.txt", "newer"), again);
    prompts.messages.clear();
    deleteWithAnswer(again, "deleteButton");
    EXPECT_EQ(prompts.messages, QStringList{"File deleted successfully"});
    registry = finish(services.hiddenFiles().getHiddenFiles());
    ASSERT_EQ(registry.size(), 1u);
    // Restoring the kept entry brings back the old one-byte container at the path just deleted.
    finish(services.hiddenFiles().showFile(registry[0].first));
    const Bytes restored = readFile(again.toStdString());
    EXPECT_EQ(restored.size(), 92u + 1u + 16u)
        << "the hidden container came back (header, one byte, one chunk tag)";
}

TEST_F(Browser, DeletingAFileThatIsGoneKeepsItsRow) {
    const QString container = makeContainer("c.txt", "c");
    services.manuallyEncryptedFiles().add(container);
    load();
    // The file is removed behind the browser's back, so the delete fails with the file-system
    // error and the row stays.
    fs::remove(container.toStdString());
    deleteWithAnswer(container, "deleteButton");
    ASSERT_EQ(prompts.messages.size(), 1);
    EXPECT_EQ(prompts.messages[0],
              "Error deleting file: FileSystemException: Cannot delete file: No such file or "
              "directory, path = '" +
                  container + "'");
    EXPECT_TRUE(browser.files().contains(container));
}

TEST_F(Browser, ScanningAddsNewContainersWithProgressLines) {
    const QString inList = makeContainer("scan/a.txt", "a");
    services.manuallyEncryptedFiles().add(inList);
    load();
    const QString hidden = makeContainer("scan/h.txt", "h");
    finish(services.hiddenFiles().hideFile(hidden));
    ASSERT_EQ(makeContainer("scan/h.txt", "h2"), hidden);
    fs::create_directories(dir.path() / "scan" / "many");
    // 120 plain files push the scan past 100 files, where it logs its first progress line.
    for (int i = 0; i < 120; ++i) {
        writeFile(dir.file("scan/many/f" + std::to_string(100 + i) + ".txt"), "x");
    }

    // Three scans: the folder, a cancelled choice, then the same folder again.
    prompts.folderAnswers = {path("scan"), QString(), path("scan")};
    ::testing::internal::CaptureStdout();
    finish(browser.scanDirectory());
    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(prompts.asked.first(), "Select directory to scan for encrypted files");
    EXPECT_EQ(prompts.progress, QStringList{": Scanning for encrypted files..."});
    EXPECT_FALSE(prompts.progressOpen);
    // The scan adds the hidden path even though a load leaves it out; a.txt.encrypted was already
    // listed, so only one is new.
    EXPECT_EQ(browser.files(), (QStringList{inList, hidden})) << "hidden ones are not filtered";
    EXPECT_EQ(prompts.messages, QStringList{"Found 1 new encrypted files"});
    EXPECT_NE(console.find("Scanned 100 files, found 2 encrypted files so far\n"),
              std::string::npos)
        << console;

    // The empty folder answer ends the scan with no message.
    finish(browser.scanDirectory());
    EXPECT_EQ(prompts.messages.size(), 1) << "no folder chosen: nothing happens";
    finish(browser.scanDirectory());
    EXPECT_EQ(prompts.messages.last(), "No new encrypted files found");
}

TEST_F(Browser, BrowsingAddsTheChosenFileAndViewsIt) {
    const QString container = makeContainer("pick.txt", "picked");
    prompts.fileAnswer = {container};
    prompts.keyAnswers = {QString("right key")};
    QCoro::Task<void> flow = browser.browseForFile();
    QWidget* viewer = waitForDialog("fileViewerDialog");
    ASSERT_NE(viewer, nullptr);
    // The chosen file is listed before its viewer appears.
    EXPECT_EQ(browser.files(), QStringList{container});
    EXPECT_EQ(prompts.asked.first(), "Select an encrypted file: Encrypted files (*.encrypted)");
    click(viewer, "cancelButton");
    finish(std::move(flow));

    prompts.fileAnswer = {container};
    prompts.asked.clear();
    viewAndCancel(container); // cached: straight to the viewer
    EXPECT_EQ(browser.files(), QStringList{container}) << "not listed twice";
}

TEST_F(Browser, StatusOfARow) {
    const QString kept = makeContainer("k.txt", "k", "right key", true);
    const QString doubled = path("a.encrypted.encrypted");
    writeFile(doubled.toStdString(), "x");
    // a.encrypted exists beside the doubled name, but the original path drops both endings, so its
    // original counts as deleted.
    writeFile(dir.file("a.encrypted"), "only one ending removed would find this");
    QList<EncryptedFilesBrowser::FileStatus> status = finish(browser.fileStatuses({kept, doubled}));
    ASSERT_EQ(status.size(), 2);
    EXPECT_FALSE(status[0].hidden);
    EXPECT_FALSE(status[0].originalDeleted);
    EXPECT_TRUE(status[1].originalDeleted) << "both endings removed: " << dir.file("a");

    // Hiding moves only the container; the plain k.txt stays, so its original is still not
    // deleted.
    finish(services.hiddenFiles().hideFile(kept));
    status = finish(browser.fileStatuses({kept, doubled}));
    ASSERT_EQ(status.size(), 2);
    EXPECT_TRUE(status[0].hidden);
    EXPECT_FALSE(status[0].originalDeleted);
    EXPECT_FALSE(status[1].hidden);
}

TEST_F(Browser, ClosingTheScreenWhileDecryptingLeavesNoPlaintext) {
    // An 8 MiB plaintext (8 << 20 bytes) gives the decryption real work, and no default
    // application is given to this browser.
    const QString container = makeContainer("big.bin", std::string(8 << 20, 'b'));
    const QStringList tempBefore = temporaryFolder();
    auto* doomed = new EncryptedFilesBrowser(services, openedFiles, navigator, prompts, nullptr);
    prompts.keyAnswers = {QString("right key")};
    QCoro::Task<void> flow = doomed->viewEncryptedFile(container);
    // The browser is deleted while the view is in progress; finishing the task afterwards must
    // leave no progress dialog, viewer or temporary file.
    delete doomed;
    finish(std::move(flow));
    EXPECT_FALSE(prompts.progressOpen);
    EXPECT_EQ(visibleDialog("fileViewerDialog"), nullptr);
    EXPECT_EQ(temporaryFolder(), tempBefore);
}
