/*
 * Exercises the decrypt-selected-files flow from start to finish, and the lockout rule it relies
 * on. A fixture holds a temporary folder, a preferences store kept in prefs.ini inside it, an
 * activity log and a ScriptedPrompts whose queued answers play the user at each dialog. run()
 * passes these to decryptSelectedFiles and hands the task to finish before any check. Tests then
 * read back the dialog texts the prompts recorded, the files on disk, the failed-attempt count and
 * failure time in the store, and the log. The count lives in the store, so later runs in one test
 * see it; those runs use a new ScriptedPrompts with the same services.
 */
#include "screens/flows/FlowTestSupport.h"
#include "support/TaskRunner.h"
#include "support/TestServices.h"

#include "records/PreferenceKeys.h"
#include "records/PreferencesStore.h"
#include "screens/flows/DecryptFilesFlow.h"
#include "services/autoencryption/AutoEncryptionService.h"
#include "services/files/DecryptionLockout.h"
#include "services/logs/ActivityLog.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace selvarin::testing;
using selvarin::records::PreferencesStore;
using selvarin::screens::decryptSelectedFiles;
using selvarin::services::ActivityLog;
using selvarin::services::AutoEncryptionService;
using selvarin::services::DecryptionLockout;
namespace keys = selvarin::records::keys;

namespace {

// Wall-clock milliseconds since the epoch, the unit lastDecryptionFailureTime is written in here,
// so "nowMs() - agoMs" places a failure agoMs in the past.
qint64 nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

class DecryptFilesFlowTest : public ::testing::Test {
protected:
    PreferencesStore& store() { return env.store; }
    // Comparing this optional with 0 passes only when a 0 was really written, not when the key is
    // missing, so the checks below prove the flow stores the reset.
    std::optional<qint64> attempts() { return store().getInt(keys::decryptionFailedAttempts); }

    // The flow gets the screen as a raw pointer while the fixture keeps ownership.
    void run() { finish(decryptSelectedFiles(services, activityLog, user, screen.get())); }
    // The flow prints some errors to standard output rather than to a dialog, so these tests catch
    // the console text around one run.
    std::string runCapturingConsole() {
        ::testing::internal::CaptureStdout();
        run();
        return ::testing::internal::GetCapturedStdout();
    }

    // Members are built in declaration order: dir must come before env, whose constructor reads
    // dir.file, and env before the services reference bound to it.
    TempDir dir;
    TestServices env{dir.file("prefs.ini")};
    selvarin::services::AppServices& services = env.services;
    ActivityLog activityLog;
    ScriptedPrompts user;
    std::unique_ptr<QObject> screen = std::make_unique<QObject>();
};

} // namespace

// Trace of the count: 1 is stored, so the key dialog opens with "1/3 (2 remaining)". The wrong key
// raises it to 2, giving "Attempts remaining: 1" and a new warning "2/3 (1 remaining)". The right
// key then clears the error to "", and the successful run sets the count to 0.
TEST_F(DecryptFilesFlowTest, DecryptsWithTheRightKeyAndRemovesTheContainers) {
    const QString a = makeContainer(dir.file("a.txt.encrypted"), "alpha", "k");
    const QString b = makeContainer(dir.file("b.txt.encrypted"), "beta", "k");
    // Because a.txt already exists, the flow asks whether to replace it, which takes the first
    // yes/no answer.
    writeFile(dir.file("a.txt"), "stale copy"); // replaced by the decrypted content
    store().setInt(keys::decryptionFailedAttempts, 1);
    store().setInt(keys::lastDecryptionFailureTime, nowMs());
    user.fileAnswers = {QStringList{a, b}};
    user.checkedKeyAnswers = {QString("wrong"), QString("k")};
    user.yesNoAnswers = {true, true}; // replace the existing file, confirm
    run();

    // The replace question is the second thing asked, after the picker and before the key dialog.
    EXPECT_EQ(user.asked.at(1), "Replace Existing Files?: These files already exist and would be "
                                "replaced by the decrypted content:\n• a.txt\nA replaced file "
                                "loses its current content for good.");

    EXPECT_EQ(user.asked.at(0), "Select files to decrypt: Encrypted files (*.encrypted)");
    ASSERT_EQ(user.keyRequests.size(), 1u);
    EXPECT_EQ(user.keyRequests[0].title, "Encryption Key");
    EXPECT_EQ(user.keyRequests[0].text, "Selected 2 files for decryption");
    EXPECT_EQ(user.keyRequests[0].attemptsWarning, "Failed attempts: 1/3 (2 remaining)");
    EXPECT_TRUE(user.keyRequests[0].noteText.isEmpty());
    // One error entry per key answer: the wrong key's message, then an empty one when the right
    // key is taken.
    EXPECT_EQ(user.keyErrors, (QStringList{"Invalid key. Attempts remaining: 1", ""}));
    EXPECT_EQ(user.attemptWarnings.at(0), "Failed attempts: 2/3 (1 remaining)");
    EXPECT_TRUE(user.asked.contains("Confirm File Access: Are you sure you want to create "
                                    "decrypted copies of 2 files?\n• a.txt.encrypted\n"
                                    "• b.txt.encrypted\nThe encrypted files will be deleted "
                                    "after decryption."));
    EXPECT_EQ(user.asked.last(), "File Access Complete: Successfully decrypted (2):\n"
                                 "✓ a.txt.encrypted → a.txt\n✓ b.txt.encrypted → b.txt");
    EXPECT_EQ(contentOf(qpath(dir.file("a.txt"))), "alpha");
    EXPECT_EQ(contentOf(qpath(dir.file("b.txt"))), "beta");
    EXPECT_FALSE(exists(a));
    EXPECT_FALSE(exists(b));
    EXPECT_EQ(attempts(), 0) << "a run that decrypts resets the count";

    // One entry per decrypted container; the test expects a's entry at index 1.
    const auto log = activityLog.entries();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].filePath, a);
    EXPECT_EQ(log[1].actions, QStringList{"Decrypted"});
    EXPECT_EQ(log[1].encryptionFormat, "Binary Format");
    EXPECT_EQ(log[1].encryptionMode, "GCM/CTR");
    // The progress title names the file number out of the selection; progressOpen false shows the
    // dialog was closed when the flow ended.
    EXPECT_TRUE(user.progress.front().startsWith("Decrypting Files: File 1 of 2"));
    EXPECT_FALSE(user.progressOpen);
}

// Three wrong keys give "remaining 2", then "remaining 1", then the block message. The key dialog
// then closes itself after 3000 ms, leaving the fourth answer, the right key, unread and the
// container untouched.
TEST_F(DecryptFilesFlowTest, ThreeWrongKeysBlockForFiveMinutes) {
    const QString a = makeContainer(dir.file("a.encrypted"), "alpha", "k");
    user.fileAnswers = {QStringList{a}};
    user.checkedKeyAnswers = {QString("x"), QString("y"), QString("z"), QString("k")};
    run();
    EXPECT_EQ(user.keyErrors, (QStringList{"Invalid key. Attempts remaining: 2",
                                           "Invalid key. Attempts remaining: 1",
                                           "Too many failed attempts. Access blocked for 5 "
                                           "minutes."}));
    EXPECT_EQ(user.selfCloseAfterMs, 3000);
    EXPECT_EQ(user.checkedKeyAnswers.size(), 1u) << "the right key was never taken";
    EXPECT_EQ(attempts(), 3);
    EXPECT_TRUE(exists(a));

    // Each entry moves the stored failure time agoMs into the past before a new run. The remaining
    // block is shown in whole minutes rounded up: 10 s ago leaves 290 s, shown as 5; 270 s ago
    // leaves 30 s, shown as 1; 300 s ago the block has ended.
    const struct {
        qint64 agoMs;
        const char* message; // nullptr: the run goes on
    } later[] = {
        {10'000, "Access blocked. Please wait 5 minute(s) before trying again."},
        {270'000, "Access blocked. Please wait 1 minute(s) before trying again."},
        {300'000, nullptr},
    };
    for (const auto& when : later) {
        store().setInt(keys::lastDecryptionFailureTime, nowMs() - when.agoMs);
        // A fresh prompt object per pass, so the toast and question records hold only this run.
        ScriptedPrompts next;
        finish(decryptSelectedFiles(services, activityLog, next, screen.get()));
        if (when.message != nullptr) {
            ASSERT_EQ(next.toneMessages.size(), 1u) << when.agoMs;
            EXPECT_EQ(next.toneMessages[0].text, when.message);
            EXPECT_EQ(next.toneMessages[0].tone, selvarin::ui::MessageTone::error);
            EXPECT_EQ(next.toneMessages[0].durationMs, 5000);
            EXPECT_TRUE(next.asked.isEmpty()) << "no picker while blocked";
            EXPECT_EQ(attempts(), 3);
        } else {
            EXPECT_TRUE(next.toneMessages.empty());
            // With the block over, the run reaches the picker and the count has been written back
            // as 0.
            EXPECT_EQ(next.asked.size(), 1) << "the picker opened";
            EXPECT_EQ(attempts(), 0) << "the block is over and forgotten";
        }
    }
}

// An empty key is refused with its own message and a blank attempts warning, so it does not count.
// "x" and "y" bring the count to 2, and the closing nullopt answer ends the first run there.
TEST_F(DecryptFilesFlowTest, WrongKeysCountAcrossRunsAndEmptyKeysDoNot) {
    const QString a = makeContainer(dir.file("a.encrypted"), "alpha", "k");
    user.fileAnswers = {QStringList{a}};
    user.checkedKeyAnswers = {QString(), QString("x"), QString("y"), std::nullopt};
    run();
    EXPECT_EQ(user.keyErrors.at(0), "Key cannot be empty");
    EXPECT_EQ(user.attemptWarnings.at(0), "");
    EXPECT_EQ(attempts(), 2);

    // The second run starts from the stored 2, as its key dialog warning shows.
    ScriptedPrompts next;
    next.fileAnswers = {QStringList{a}};
    next.checkedKeyAnswers = {QString("k")};
    next.yesNoAnswers = {false}; // the right key, then "Cancel" at the confirmation
    finish(decryptSelectedFiles(services, activityLog, next, screen.get()));
    EXPECT_EQ(next.keyRequests.at(0).attemptsWarning, "Failed attempts: 2/3 (1 remaining)");
    EXPECT_EQ(attempts(), 2) << "a cancelled confirmation leaves the count";
    EXPECT_TRUE(exists(a));

    // One more wrong key makes 3, which blocks at once without a second chance in this run.
    ScriptedPrompts third;
    third.fileAnswers = {QStringList{a}};
    third.checkedKeyAnswers = {QString("z")};
    finish(decryptSelectedFiles(services, activityLog, third, screen.get()));
    EXPECT_EQ(third.keyErrors,
              QStringList{"Too many failed attempts. Access blocked for 5 minutes."});
    EXPECT_EQ(attempts(), 3);
}

// Tests DecryptionLockout directly with a fixed clock value t. blockedMinutes(now) gives the
// minutes left, or nullopt when not blocked, and may rewrite the stored count. A block needs a
// count of 3 or more plus a stored failure time; a count of 4 with no time blocks nothing. A
// failure time a day in the future still blocks for only five minutes.
TEST_F(DecryptFilesFlowTest, LockoutRules) {
    PreferencesStore& s = store();
    const qint64 t = 1'700'000'000'000;
    const struct {
        const char* what;
        std::optional<qint64> count;
        std::optional<qint64> failureTime;
        qint64 now;
        std::optional<qint64> minutes;
        qint64 countAfter;
    } cases[] = {
        {"nothing stored", {}, {}, t, {}, 0},
        {"two wrong keys block nothing", 2, t, t + 1, {}, 2},
        {"just blocked", 3, t, t, 5, 3},
        {"10 s later", 3, t, t + 10'000, 5, 3},
        {"4 min 30 s later", 3, t, t + 270'000, 1, 3},
        {"a millisecond short", 3, t, t + 299'999, 1, 3},
        {"exactly 5 min later", 3, t, t + 300'000, {}, 0},
        {"no failure time", 4, {}, t, {}, 4},
        {"failure time in the future", 3, t + 86'400'000, t, 5, 3},
    };
    // The program's block, which the table's minutes are counted from.
    const std::chrono::milliseconds block = selvarin::services::Timings{}.lockoutBlock;
    // The table's minutes are counted from five minutes, so the test stops here if Timings ever
    // gives another block length.
    ASSERT_EQ(block, std::chrono::minutes(5));
    for (const auto& c : cases) {
        // Both keys are cleared on every pass, so no case inherits the previous case's state.
        s.remove(keys::decryptionFailedAttempts);
        s.remove(keys::lastDecryptionFailureTime);
        if (c.count) {
            s.setInt(keys::decryptionFailedAttempts, *c.count);
        }
        if (c.failureTime) {
            s.setInt(keys::lastDecryptionFailureTime, *c.failureTime);
        }
        DecryptionLockout lockout(s, block);
        EXPECT_EQ(lockout.blockedMinutes(c.now), c.minutes) << c.what;
        EXPECT_EQ(lockout.failedAttempts(), c.countAfter) << c.what;
        EXPECT_EQ(s.getInt(keys::decryptionFailedAttempts).value_or(0), c.countAfter) << c.what;
    }
    // A clock set back a day does not block for a day: five minutes from now.
    EXPECT_EQ(s.getInt(keys::lastDecryptionFailureTime), t);
    EXPECT_EQ(DecryptionLockout(s, block).blockedMinutes(t + 300'000), std::nullopt);

    // The check just above, at t + 300,000, found the block over and reset the count from 3 to 0.
    // recordFailure therefore returns 1 and stamps the failure time it was given.
    DecryptionLockout counting(s, block);
    EXPECT_EQ(counting.recordFailure(t + 400'000), 1);
    EXPECT_EQ(s.getInt(keys::lastDecryptionFailureTime), t + 400'000);
}

// One file that is not a container makes the flow list every selected file, including the valid
// one, as a compatibility issue and stop before the key dialog.
TEST_F(DecryptFilesFlowTest, AFileThatIsNoContainerHoldsBackTheWholeSelection) {
    const QString a = makeContainer(dir.file("a.encrypted"), "alpha", "k");
    writeFile(dir.file("fake.encrypted"), "only the name");
    user.fileAnswers = {QStringList{a, qpath(dir.file("fake.encrypted"))}};
    run();
    EXPECT_TRUE(user.asked.contains("Compatibility Issues: The following files have "
                                    "compatibility issues and will be skipped:\n• a.encrypted\n"
                                    "• fake.encrypted"));
    EXPECT_EQ(user.messages, QStringList{"No valid files to decrypt"});
    EXPECT_TRUE(user.keyRequests.empty());
    EXPECT_TRUE(exists(a));
}

// The key "k" opens a but not b. The parallel run reports its error on the console, the outcome
// lists one success and one failure, and both containers stay while a.txt is kept. The run still
// resets the stored count from 1 to 0 because a file was decrypted.
TEST_F(DecryptFilesFlowTest, ContainersWithDifferentKeysFailAsAWholeAndStay) {
    const QString a = makeContainer(dir.file("a.txt.encrypted"), "alpha", "k");
    const QString b = makeContainer(dir.file("b.txt.encrypted"), "beta", "other");
    store().setInt(keys::decryptionFailedAttempts, 1);
    user.fileAnswers = {QStringList{a, b}};
    user.checkedKeyAnswers = {QString("k")};
    user.yesNoAnswers = {true};
    const std::string console = runCapturingConsole();

    EXPECT_NE(console.find("Error in parallel decryption: "), std::string::npos);
    EXPECT_EQ(user.asked.last(),
              "File Access Complete: Successfully decrypted (1):\n"
              "✓ a.txt.encrypted → a.txt\nFailed to decrypt (1):\n"
              "✗ b.txt.encrypted: Exception: Invalid password. Please check "
              "your password and try again.\nEvery encrypted file was kept, because "
              "not every file could be decrypted.");
    EXPECT_TRUE(exists(a)) << "containers go only after a fully successful run";
    EXPECT_TRUE(exists(b));
    EXPECT_EQ(contentOf(qpath(dir.file("a.txt"))), "alpha") << "the job that worked stays";
    EXPECT_FALSE(exists(qpath(dir.file("b.txt"))));
    const auto log = activityLog.entries();
    ASSERT_EQ(log.size(), 1u) << "only what was decrypted is logged";
    EXPECT_EQ(log[0].filePath, a);
    EXPECT_EQ(attempts(), 0);
}

TEST_F(DecryptFilesFlowTest, ContainersDecryptedToTheSameNameAreKept) {
    // "n" (no ending) and "n.decrypted.encrypted" both decrypt to "n.decrypted".
    const QString bare = makeContainer(dir.file("n"), "first", "k");
    const QString full = makeContainer(dir.file("n.decrypted.encrypted"), "second", "k");
    // A single yes/no answer is queued: the confirmation.
    user.fileAnswers = {QStringList{bare, full}};
    user.checkedKeyAnswers = {QString("k")};
    user.yesNoAnswers = {true};
    run();

    // The two jobs race for one plain file (and its working file): whichever way the race goes,
    // neither container may go, as the plain file holds at most one of the two contents.
    EXPECT_TRUE(exists(bare));
    EXPECT_TRUE(exists(full));
    EXPECT_TRUE(user.asked.last().contains("Failed to decrypt ("));
}

// Declining to replace a.txt removes a from the selection before the key is asked, so the key
// dialog counts 1 file and a's container and a.txt stay as they were. b is decrypted and its
// container removed.
TEST_F(DecryptFilesFlowTest, ANewerPlainFileIsReplacedOnlyWhenTheUserSaysSo) {
    const QString a = makeContainer(dir.file("a.txt.encrypted"), "old", "k");
    const QString b = makeContainer(dir.file("b.txt.encrypted"), "beta", "k");
    writeFile(dir.file("a.txt"), "old\nand a line added since");
    user.fileAnswers = {QStringList{a, b}};
    user.checkedKeyAnswers = {QString("k")};
    // The first answer declines the replace question; the second confirms.
    user.yesNoAnswers = {false, true}; // skip (or a click outside), confirm
    run();

    EXPECT_TRUE(user.asked.at(1).startsWith("Replace Existing Files?: "));
    ASSERT_EQ(user.keyRequests.size(), 1u);
    EXPECT_EQ(user.keyRequests[0].text, "Selected 1 file for decryption");
    EXPECT_EQ(contentOf(qpath(dir.file("a.txt"))), "old\nand a line added since");
    EXPECT_TRUE(exists(a)) << "a skipped container stays";
    EXPECT_EQ(contentOf(qpath(dir.file("b.txt"))), "beta");
    EXPECT_FALSE(exists(b));

    // Nothing left once every container is skipped: no key is asked for.
    ScriptedPrompts next;
    next.fileAnswers = {QStringList{a}};
    next.yesNoAnswers = {false};
    finish(decryptSelectedFiles(services, activityLog, next, screen.get()));
    EXPECT_EQ(next.messages, QStringList{"No files left to decrypt"});
    EXPECT_TRUE(next.keyRequests.empty());
    EXPECT_TRUE(exists(a));
}

// The user agrees to replace agreed.txt. While the confirmation is open the hook creates late.txt,
// which the flow then refuses to overwrite and reports as failed. agreed.txt and free.txt still
// receive their content, but with one failure all three containers are kept.
TEST_F(DecryptFilesFlowTest, APlainFileThatAppearsAfterTheQuestionIsNeverReplaced) {
    const QString agreed = makeContainer(dir.file("agreed.txt.encrypted"), "agreed", "k");
    const QString late = makeContainer(dir.file("late.txt.encrypted"), "old", "k");
    const QString free = makeContainer(dir.file("free.txt.encrypted"), "free", "k");
    writeFile(dir.file("agreed.txt"), "given up by the user");
    user.fileAnswers = {QStringList{agreed, late, free}};
    user.checkedKeyAnswers = {QString("k")};
    user.yesNoAnswers = {true, true}; // replace agreed.txt, confirm
    // Called with each dialog's title, so the hook writes late.txt only when the confirmation
    // comes up, after the replace question has been answered.
    user.onDialog = [&](const QString& title) {
        if (title == "Confirm File Access") {
            writeFile(dir.file("late.txt"), "written while the user was deciding");
        }
    };
    run();

    EXPECT_EQ(contentOf(qpath(dir.file("agreed.txt"))), "agreed");
    EXPECT_EQ(contentOf(qpath(dir.file("late.txt"))), "written while the user was deciding");
    EXPECT_EQ(contentOf(qpath(dir.file("free.txt"))), "free");
    for (const QString& container : {agreed, late, free}) {
        EXPECT_TRUE(exists(container)) << "not every file was decrypted: every container stays";
    }
    const QString outcome = user.asked.last();
    EXPECT_TRUE(outcome.contains("Failed to decrypt (1):\n✗ late.txt.encrypted: "))
        << outcome.toStdString();
    EXPECT_TRUE(outcome.contains("A file already exists at the destination"))
        << outcome.toStdString();
}

// The watched folder is "Data", yet the file in "Database" is counted, because the match is on the
// path text rather than on folder boundaries. b, outside both, is not counted, so the note says 1.
// The folder is removed from the service after the run.
TEST_F(DecryptFilesFlowTest, NotesFilesInWatchedFoldersByPlainPrefix) {
    AutoEncryptionService& service = services.autoEncryption();
    const QString watched = qpath(dir.file("Data"));
    std::filesystem::create_directories(dir.file("Database"));
    finish(service.addFolder(watched, "folder key"));
    const QString a = makeContainer(dir.file("Database/a.encrypted"), "alpha", "k");
    const QString b = makeContainer(dir.file("b.encrypted"), "beta", "k");
    user.fileAnswers = {QStringList{a, b}};
    run();
    finish(service.removeFolder(watched));

    ASSERT_EQ(user.keyRequests.size(), 1u);
    EXPECT_EQ(user.keyRequests[0].noteTitle, "Auto-encryption warning:");
    EXPECT_EQ(user.keyRequests[0].noteText,
              "1 file are in auto-encryption folders and will be re-encrypted after decryption.");
}
