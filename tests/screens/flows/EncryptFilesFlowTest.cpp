/*
 * Exercises the encrypt-selected-files flow, in which the user answers a warning, types a key
 * twice, picks files, confirms, sees the outcome and is then asked whether to delete the originals
 * and hide the containers. pick() queues the first three answers, and each test appends the yes/no
 * answers for confirm, delete and hide. The checks read the recorded dialog texts, a listing of
 * the temporary folder, the hidden-files service, the list of manually encrypted files, the
 * activity log and the console. decryptedContent reads a container back through the engine to show
 * what was stored in it.
 */
#include "screens/flows/FlowTestSupport.h"
#include "support/TaskRunner.h"
#include "support/TestServices.h"

#include "screens/flows/EncryptFilesFlow.h"
#include "services/hidden/HiddenFilesService.h"
#include "services/logs/ActivityLog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using namespace selvarin::testing;
using selvarin::screens::encryptSelectedFiles;
using selvarin::services::ActivityLog;
using selvarin::services::HiddenFilesService;
using selvarin::ui::MessageTone;

namespace {

class EncryptFilesFlowTest : public ::testing::Test {
protected:
    // Creates any missing parent folders so names such as "one/a.txt" work, and returns the file's
    // path.
    QString file(const std::string& name, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(dir.file(name)).parent_path());
        writeFile(dir.file(name), text);
        return qpath(dir.file(name));
    }
    // The user says yes to the warning, types the key twice and picks files.
    void pick(const QStringList& files) {
        // Queued in the order the flow asks: the warning's yes, then the key pair, then the
        // picker's list. Tests append further yes/no answers after this one.
        user.yesNoAnswers.push_back(true);
        user.keyPairAnswers.push_back(std::make_pair(QString("k3y"), QString("k3y")));
        user.fileAnswers.push_back(files);
    }
    void run() { finish(encryptSelectedFiles(services, activityLog, user, screen.get())); }
    std::string runCapturingConsole() {
        ::testing::internal::CaptureStdout();
        run();
        return ::testing::internal::GetCapturedStdout();
    }
    // A snapshot of the temporary folder, compared before and after runs that must change nothing.
    std::vector<std::string> listing() { return listFolder(dir.path()); }

    TempDir dir;
    TestServices env{dir.file("prefs.ini")};
    selvarin::services::AppServices& services = env.services;
    ActivityLog activityLog;
    ScriptedPrompts user;
    std::unique_ptr<QObject> screen = std::make_unique<QObject>();
};

// Decrypts a copy named "<container>.copy.encrypted", so the container under test is left as it
// was whatever decryptFile does with its input. The returned plain path is read and then removed
// along with the copy.
QString decryptedContent(const QString& container, const std::string& key) {
    const std::string copy = container.toStdString() + ".copy.encrypted";
    std::filesystem::copy_file(container.toStdString(), copy);
    const std::string plain =
        selvarin::engine::AdvancedEncryptionService::decryptFile(copy, {}, key);
    const QString text = QString::fromStdString(contentOf(QString::fromStdString(plain)));
    std::filesystem::remove(copy);
    std::filesystem::remove(plain);
    return text;
}

} // namespace

// Two originals named a.txt in different folders must each get their own container, deletion and
// hidden entry. Here every later question is answered yes.
TEST_F(EncryptFilesFlowTest, EncryptsDeletesOriginalsAndHidesContainers) {
    // Two files of the same name in different folders keep their own pair of paths.
    const QString one = file("one/a.txt", "first");
    const QString two = file("two/a.txt", "second");
    pick({one, two});
    user.yesNoAnswers.insert(user.yesNoAnswers.end(), {true, true, true}); // confirm, delete, hide
    // Counted before the run so the checks below look only at the two entries this run adds.
    const auto hiddenBefore = finish(services.hiddenFiles().getHiddenFiles()).size();

    const std::string console = runCapturingConsole();

    EXPECT_EQ(user.asked.at(0), "Encryption Warning: Important: If you forget your encryption "
                                "key, your data CANNOT be recovered.\nPlease make sure to store "
                                "your encryption key in a safe place.");
    EXPECT_EQ(user.asked.at(1), "Encryption Key: Enter encryption key / Confirm encryption key");
    EXPECT_TRUE(user.asked.contains("Confirm Encryption: Are you sure you want to create "
                                    "encrypted copies of 2 files?\n• a.txt\n• a.txt\nThe "
                                    "original files are kept unless you choose to delete them "
                                    "after encryption."));
    EXPECT_TRUE(user.asked.contains("Encryption Complete: Successfully encrypted (2):\n"
                                    "✓ a.txt → a.txt.encrypted\n✓ a.txt → a.txt.encrypted"));
    EXPECT_TRUE(user.asked.contains("Delete Original Files?: Do you want to delete the original "
                                    "files?\nOriginal files: 2\nThis action cannot be undone!"));
    EXPECT_TRUE(user.asked.contains("Hide Encrypted Files?: Do you want to hide the encrypted "
                                    "files?\nEncrypted files: 2\nHidden files can be viewed from "
                                    "the 'Hidden Files' section"));

    for (const QString& original : {one, two}) {
        EXPECT_FALSE(exists(original));
        // Gone from its own path because it was hidden.
        EXPECT_FALSE(exists(original + ".encrypted")) << "hidden";
        EXPECT_NE(console.find("Deleted original file: " + original.toStdString()),
                  std::string::npos);
        EXPECT_NE(console.find("Attempting to hide file at path: " + original.toStdString() +
                               ".encrypted"),
                  std::string::npos);
        EXPECT_TRUE(services.manuallyEncryptedFiles().paths().contains(original + ".encrypted"))
            << "listed for the browser even when hidden";
    }
    // Each hidden entry pairs where the container now lives (first) with its path before hiding
    // (second); the first is what gets decrypted here.
    const auto hidden = finish(services.hiddenFiles().getHiddenFiles());
    ASSERT_EQ(hidden.size(), hiddenBefore + 2);
    EXPECT_EQ(hidden[hiddenBefore].second, one + ".encrypted");
    EXPECT_EQ(decryptedContent(hidden[hiddenBefore].first, "k3y"), "first");
    EXPECT_EQ(decryptedContent(hidden[hiddenBefore + 1].first, "k3y"), "second");

    ASSERT_EQ(user.toneMessages.size(), 2u);
    EXPECT_EQ(user.toneMessages[0].text, "Deleted 2 original files");
    EXPECT_EQ(user.toneMessages[0].tone, MessageTone::success);
    EXPECT_EQ(user.toneMessages[1].text, "Hidden 2 encrypted files");
    EXPECT_EQ(user.toneMessages[1].tone, MessageTone::hidden);
    EXPECT_EQ(user.busy,
              (QStringList{"Hiding file...: a.txt.encrypted", "Hiding file...: a.txt.encrypted"}));
    EXPECT_FALSE(user.busyOpen);
    EXPECT_EQ(user.messages.count("File hidden successfully"), 2);

    // Four entries: one per original, with the encryption format and "Original Deleted", and one
    // per hidden container, with only "Hidden" and no format.
    const auto log = activityLog.entries();
    ASSERT_EQ(log.size(), 4u);
    for (const auto& entry : log) {
        if (entry.filePath.endsWith(".encrypted")) {
            EXPECT_EQ(entry.actions, QStringList{"Hidden"});
            EXPECT_FALSE(entry.encryptionFormat.has_value());
        } else {
            EXPECT_EQ(entry.actions, (QStringList{"Encrypted", "Original Deleted"}));
            EXPECT_EQ(entry.encryptionFormat, "New Format (Binary)");
            EXPECT_EQ(entry.encryptionMode, "GCM/CTR");
        }
    }

    // The progress dialog: opened, counted up to n and never beyond, never went back, closed.
    ASSERT_FALSE(user.progressViews.empty());
    EXPECT_EQ(user.progressViews.front().counter, "File 1 of 2");
    EXPECT_EQ(user.progressViews.front().percent, "0.0%");
    double last = 0;
    for (const auto& view : user.progressViews) {
        EXPECT_TRUE(view.counter == "File 1 of 2" || view.counter == "File 2 of 2")
            << view.counter.toStdString();
        EXPECT_GE(view.fraction, last);
        last = view.fraction;
    }
    EXPECT_TRUE(user.progress.front().startsWith("Encrypting Files: "));
    EXPECT_FALSE(user.progressOpen);
}

// The empty path in the pick is dropped, so the confirmation counts 1 file. Declining both delete
// and hide keeps the original and leaves the container visible next to it, so no toast is shown
// and the log holds only "Encrypted".
TEST_F(EncryptFilesFlowTest, KeepsOriginalsAndContainersVisibleWhenAskedTo) {
    const QString a = file("a.txt", "alpha");
    pick({a, QString()}); // an entry without a path is dropped
    user.yesNoAnswers.insert(user.yesNoAnswers.end(), {true, false, false});
    run();

    EXPECT_TRUE(user.asked.contains("Confirm Encryption: Are you sure you want to create "
                                    "encrypted copies of 1 file?\n• a.txt\nThe original files "
                                    "are kept unless you choose to delete them after "
                                    "encryption."));
    EXPECT_EQ(contentOf(a), "alpha");
    EXPECT_EQ(decryptedContent(a + ".encrypted", "k3y"), "alpha");
    EXPECT_TRUE(user.toneMessages.empty());
    EXPECT_TRUE(services.manuallyEncryptedFiles().paths().contains(a + ".encrypted"));
    const auto log = activityLog.entries();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].actions, QStringList{"Encrypted"});
    EXPECT_EQ(log[0].filePath, a);
}

// Each case stops the flow at one question: questions is how many dialogs were asked by then. An
// empty list from the picker counts as cancelling, with no message shown. In every case nothing
// may change: no progress, no files, no log entry, no new listed container.
TEST_F(EncryptFilesFlowTest, CancellingAtAnyQuestionChangesNothing) {
    const struct {
        const char* where;
        std::function<void(ScriptedPrompts&, const QStringList&)> script;
        int questions;
    } cases[] = {
        {"warning", [](ScriptedPrompts& u, const QStringList&) { u.yesNoAnswers = {false}; }, 1},
        {"key",
         [](ScriptedPrompts& u, const QStringList&) {
             u.yesNoAnswers = {true};
             u.keyPairAnswers = {std::nullopt};
         },
         2},
        {"picker",
         [](ScriptedPrompts& u, const QStringList&) {
             u.yesNoAnswers = {true};
             u.keyPairAnswers = {std::make_pair(QString("k"), QString("k"))};
             u.fileAnswers = {QStringList{}};
         },
         3},
        {"confirmation",
         [](ScriptedPrompts& u, const QStringList& files) {
             u.yesNoAnswers = {true, false};
             u.keyPairAnswers = {std::make_pair(QString("k"), QString("k"))};
             u.fileAnswers = {files};
         },
         4},
    };
    const QString a = file("a.txt", "alpha");
    const auto before = listing();
    const auto listed = services.manuallyEncryptedFiles().paths();
    for (const auto& c : cases) {
        ScriptedPrompts fresh;
        // A fresh prompt object per case, while the one activity log is shared, so the empty-log
        // check also covers the earlier cases.
        c.script(fresh, {a});
        finish(encryptSelectedFiles(services, activityLog, fresh, screen.get()));
        EXPECT_EQ(fresh.asked.size(), c.questions) << c.where;
        EXPECT_TRUE(fresh.progress.empty()) << c.where;
        EXPECT_TRUE(fresh.messages.empty()) << c.where;
        EXPECT_EQ(listing(), before) << c.where;
        EXPECT_TRUE(activityLog.entries().empty()) << c.where;
        EXPECT_EQ(services.manuallyEncryptedFiles().paths(), listed) << c.where;
    }
}

// The empty pair and the mismatched pair each bring a message and a new try in the same dialog.
// The third pair is taken, and the picker's empty list ends the run.
TEST_F(EncryptFilesFlowTest, KeysThatDoNotMatchKeepTheDialogOpen) {
    user.yesNoAnswers = {true};
    user.keyPairAnswers = {std::make_pair(QString(), QString()),
                           std::make_pair(QString("abc"), QString("abd")),
                           std::make_pair(QString("x"), QString("x"))};
    user.fileAnswers = {QStringList{}};
    run();
    EXPECT_EQ(user.messages,
              (QStringList{"Keys do not match or are empty", "Keys do not match or are empty"}));
    // The key dialog is recorded once although three pairs were answered: warning, key dialog and
    // picker make 3.
    EXPECT_EQ(user.asked.size(), 3) << "the third pair was taken and the picker opened";
    EXPECT_TRUE(user.keyPairAnswers.empty());
}

// Both containers, one named ".ENCRYPTED" and one ".encrypted", are warned about as already
// encrypted and skipped. That leaves nothing to encrypt, so no progress is shown and the folder is
// unchanged.
TEST_F(EncryptFilesFlowTest, OnlyContainersPickedWarnsSkipsAndWritesNothing) {
    const QString c = makeContainer(dir.file("c.ENCRYPTED"), "x", "k");
    const QString d = makeContainer(dir.file("d.encrypted"), "y", "k");
    pick({c, d});
    const auto before = listing();
    run();
    EXPECT_TRUE(user.asked.contains("File System Warnings: File is already encrypted (Binary "
                                    "Format)\nFile is already encrypted (Binary Format)"));
    EXPECT_TRUE(user.asked.contains("Files Skipped: Already encrypted files:\n• c.ENCRYPTED\n"
                                    "• d.encrypted\n\nThese files will be skipped during "
                                    "encryption."));
    EXPECT_EQ(user.messages, QStringList{"No files available for encryption"});
    EXPECT_EQ(listing(), before);
    EXPECT_TRUE(user.progress.empty());

    ScriptedPrompts nothing;
    nothing.yesNoAnswers = {true};
    nothing.keyPairAnswers = {std::make_pair(QString("k"), QString("k"))};
    // A list holding only an empty path is not cancelling: it brings "No valid files selected",
    // unlike the empty list in the cancel test.
    nothing.fileAnswers = {QStringList{QString()}};
    finish(encryptSelectedFiles(services, activityLog, nothing, screen.get()));
    EXPECT_EQ(nothing.messages, QStringList{"No valid files selected"});
}

// A folder named b.encrypting keeps b's working file from being created. The parallel run fails, b
// is tried again alone and fails, and a and c succeed. Answers after pick: confirm, delete
// originals, keep containers visible.
TEST_F(EncryptFilesFlowTest, AFailingFileIsRetriedAloneAndReportedAsFailed) {
    const QString a = file("a", "A");
    const QString b = file("b", "B");
    const QString c = file("c", "C");
    // The working file cannot be created where a folder of its name stands.
    std::filesystem::create_directory(dir.file("b.encrypting"));
    pick({a, b, c});
    user.yesNoAnswers.insert(user.yesNoAnswers.end(), {true, true, false});
    // Every time the dialog is drawn after the parallel run, the containers it wrote must be the
    // ones that stay: a finished file is never encrypted again.
    std::vector<std::filesystem::file_time_type> seen;
    // Records a.encrypted's write time every time progress is drawn, once it exists. All of them
    // equal to the final time shows that the retry never rewrote a's finished container.
    user.onFileProgress = [&](const selvarin::ui::FileProgressView&) {
        std::error_code code;
        const auto when = std::filesystem::last_write_time(dir.file("a.encrypted"), code);
        if (!code) {
            seen.push_back(when);
        }
    };
    const std::string console = runCapturingConsole();

    EXPECT_NE(console.find("Error in parallel encryption: "), std::string::npos);
    EXPECT_NE(console.find("Error encrypting file b: "), std::string::npos);
    // value(0) yields an empty string when no outcome was asked, so the check below fails with a
    // message instead of reading out of range.
    const QString complete = user.asked.filter("Encryption Complete").value(0);
    EXPECT_TRUE(complete.startsWith("Encryption Complete: Successfully encrypted (2):\n"
                                    "✓ a → a.encrypted\n✓ c → c.encrypted\n"
                                    "Failed to encrypt (1):\n✗ b: "))
        << complete.toStdString();
    for (const auto& when : seen) {
        EXPECT_EQ(when, std::filesystem::last_write_time(dir.file("a.encrypted")));
    }
    EXPECT_TRUE(user.asked.contains("Delete Original Files?: Do you want to delete the original "
                                    "files?\nOriginal files: 2\nThis action cannot be undone!"));
    EXPECT_FALSE(exists(a));
    EXPECT_EQ(contentOf(b), "B") << "the original of a failed file is never deleted";
    EXPECT_FALSE(exists(b + ".encrypted"));
    EXPECT_EQ(decryptedContent(c + ".encrypted", "k3y"), "C");
    EXPECT_EQ(user.toneMessages.at(0).text, "Deleted 2 original files");
    // The retry keeps the original total of 3 and never counts past it.
    for (const auto& view : user.progressViews) {
        EXPECT_TRUE(view.counter.endsWith(" of 3"));
        EXPECT_FALSE(view.counter.startsWith("File 4"));
    }
}

// While the delete question is open the hook removes gone.txt, removes lost.txt's container and
// replaces saved.txt with a new file. Only kept.txt is deleted: lost.txt and saved.txt each print
// an error and stay, and gone.txt, already missing, prints none.
TEST_F(EncryptFilesFlowTest, DeletesOnlyOriginalsWhoseContainerIsThere) {
    const QString gone = file("gone.txt", "1");
    const QString lost = file("lost.txt", "2");
    const QString kept = file("kept.txt", "3");
    const QString saved = file("saved.txt", "4");
    pick({gone, lost, kept, saved});
    user.yesNoAnswers.insert(user.yesNoAnswers.end(), {true, true, false});
    user.onDialog = [&](const QString& title) {
        if (title == "Delete Original Files?") {
            std::filesystem::remove(gone.toStdString()); // another program was quicker
            std::filesystem::remove((lost + ".encrypted").toStdString());
            // An editor saves a newer version the way editors do: a new file renamed over it.
            writeFile(dir.file("saved.txt.new"), "4, edited since");
            // Renaming over the path leaves a different file there, with different content, from
            // the one that was encrypted.
            std::filesystem::rename(dir.file("saved.txt.new"), saved.toStdString());
        }
    };
    const std::string console = runCapturingConsole();

    EXPECT_EQ(user.toneMessages.at(0).text, "Deleted 1 original files");
    EXPECT_EQ(contentOf(lost), "2") << "its container vanished: the original is all there is";
    EXPECT_NE(console.find("Error deleting original file lost.txt: "), std::string::npos);
    EXPECT_EQ(contentOf(saved), "4, edited since") << "not the file that was encrypted";
    EXPECT_NE(console.find("Error deleting original file saved.txt: "), std::string::npos);
    EXPECT_EQ(console.find("Error deleting original file gone.txt"), std::string::npos);
    EXPECT_FALSE(exists(kept));
    // Only kept.txt's entry may carry "Original Deleted".
    for (const auto& entry : activityLog.entries()) {
        const bool deleted = entry.actions.contains("Original Deleted");
        EXPECT_EQ(deleted, entry.filePath == kept) << entry.filePath.toStdString();
    }
}

// a's container is removed while the hide question is open, so hiding it fails with a message and
// a console line. The toast counts only b, the busy dialog still closes, and no "Hidden" entry is
// logged for a.
TEST_F(EncryptFilesFlowTest, AFailedHideIsShownAndNeitherLoggedNorCounted) {
    const QString a = file("a.txt", "1");
    const QString b = file("b.txt", "2");
    pick({a, b});
    user.yesNoAnswers.insert(user.yesNoAnswers.end(), {true, false, true});
    user.onDialog = [&](const QString& title) {
        if (title == "Hide Encrypted Files?") {
            std::filesystem::remove((a + ".encrypted").toStdString());
        }
    };
    const std::string console = runCapturingConsole();

    EXPECT_TRUE(
        user.messages.contains("Error changing file visibility: Exception: File does not exist"));
    EXPECT_NE(console.find("Error toggling file visibility: Exception: File does not exist"),
              std::string::npos);
    EXPECT_EQ(user.toneMessages.back().text, "Hidden 1 encrypted files");
    EXPECT_FALSE(user.busyOpen);
    for (const auto& entry : activityLog.entries()) {
        EXPECT_NE(entry.filePath, a + ".encrypted") << "not logged as hidden";
    }
    EXPECT_FALSE(exists(b + ".encrypted"));
}

// Dropping the screen while the outcome is shown ends the run before the delete question. The
// original and its container both stay, the container stays listed, and the single "Encrypted" log
// entry remains.
TEST_F(EncryptFilesFlowTest, AScreenThatGoesAwayEndsTheRunQuietlyKeepingItsRecord) {
    const QString a = file("a.txt", "1");
    pick({a});
    user.yesNoAnswers.insert(user.yesNoAnswers.end(), {true, true, true});
    user.onDialog = [&](const QString& title) {
        if (title == "Encryption Complete") {
            screen.reset(); // logged out while the outcome was shown
        }
    };
    run();
    EXPECT_FALSE(user.asked.last().startsWith("Delete"));
    EXPECT_EQ(contentOf(a), "1");
    EXPECT_TRUE(exists(a + ".encrypted"));
    EXPECT_TRUE(services.manuallyEncryptedFiles().paths().contains(a + ".encrypted"));
    EXPECT_EQ(activityLog.entries().size(), 1u);
}
