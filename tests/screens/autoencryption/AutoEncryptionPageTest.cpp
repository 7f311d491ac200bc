/*
 * Drives AutoEncryptionPage through its widgets inside a PageHost, with ScriptedPrompts answering
 * folder pickers and yes/no questions, against an AutoEncryptionService built by TestServices on a
 * temporary preferences file. Each test opens the page, clicks buttons by object name, waits until
 * the page is no longer busy, and then compares what the screen shows (gathered into Controls)
 * with what the service reports. TearDown stops watching and waits for the service to go idle, so
 * no work outlives the temporary folder.
 */
#include "support/PageHost.h"

#include "engine/format/AdvancedEncryptionService.h"
#include "records/PreferenceKeys.h"
#include "records/PreferencesStore.h"
#include "records/RecordPassphrases.h"
#include "records/SealedRecord.h"
#include "screens/autoencryption/AutoEncryptionPage.h"
#include "screens/autoencryption/FolderKeyDialog.h"
#include "screens/autoencryption/WatchLogDialog.h"
#include "screens/common/PageParts.h"
#include "services/autoencryption/AutoEncryptionService.h"
#include "support/TaskRunner.h"
#include "support/TestFiles.h"
#include "support/TestServices.h"

#include <nlohmann/json.hpp>

#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>

#include <gtest/gtest.h>

#include <filesystem>

using namespace selvarin::testing;
using selvarin::engine::AdvancedEncryptionService;
using selvarin::records::PreferencesStore;
using selvarin::records::SealedRecord;
using selvarin::screens::AutoEncryptionPage;
using selvarin::screens::FolderKeyDialog;
using selvarin::screens::WatchLogDialog;
using selvarin::services::AutoEncryptionService;
namespace fs = std::filesystem;
namespace keys = selvarin::records::keys;

namespace {

// What the screen offers, read from its widgets.
struct Controls {
    // Each field is read from a widget found by object name; a missing button reads false and a
    // missing label reads "(absent)", so one comparison also covers which controls exist.
    bool setupEnabled = false;
    bool addFolder = false;
    QString toggle;
    bool activityLog = false;
    bool encryptExisting = false;
    QString folderHeading; // "(absent)" without a folder list
    QString status;

    // The defaulted comparison lets a whole screen state be checked with one EXPECT_EQ.
    bool operator==(const Controls&) const = default;
};

// GoogleTest uses this to print both sides of a failed Controls comparison.
std::ostream& operator<<(std::ostream& out, const Controls& c) {
    return out << "setup " << (c.setupEnabled ? "enabled" : "disabled") << ", add " << c.addFolder
               << ", toggle " << c.toggle.toStdString() << ", log " << c.activityLog
               << ", existing " << c.encryptExisting << ", heading "
               << c.folderHeading.toStdString() << ", " << c.status.toStdString();
}

class AutoEncryptionScreen : public ::testing::Test {
protected:
    TempDir dir;
    // The service, the store and the page all work on this one preferences file.
    TestServices env{dir.file("prefs.ini")};
    AutoEncryptionService& service = env.services.autoEncryption();
    PageHost host;
    ScriptedPrompts prompts;
    // QPointer becomes null once the navigator deletes the page, which the tests poll for after
    // resetTo and the back control.
    QPointer<AutoEncryptionPage> page;

    // Stopping is awaited and the service must go idle before the fixture's folder is removed.
    void TearDown() override {
        finish(service.stopWatching());
        EXPECT_TRUE(eventually([&] { return service.isIdle(); }));
    }

    // A new page is built and pushed each time, so a second call shows what a fresh screen reads
    // from storage.
    void open() {
        page = new AutoEncryptionPage(env.services, host.navigator, host.messageBar, prompts);
        host.navigator->push(page);
        settle();
    }

    void settle() {
        // A failed ASSERT here ends only this helper; the calling test carries on with the failure
        // recorded.
        ASSERT_TRUE(eventually([&] { return page && !page->isBusy(); }));
    }

    QString makeFolder(const std::string& name) {
        const fs::path path = dir.path() / name;
        fs::create_directories(path);
        return QString::fromStdString(path.string());
    }

    void click(const QString& name) {
        // Found among visible widgets only, and checked to be enabled first, so a failure names
        // the button.
        auto* button = visible<QAbstractButton>(page, name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        ASSERT_TRUE(button->isEnabled()) << name.toStdString();
        clickThroughWindow(button);
    }

    FolderKeyDialog* keyDialog() {
        // Searched under the navigator, where the page's dialogs are found.
        return waitForVisible<FolderKeyDialog>(host.navigator, "folderKeyDialog");
    }

    static void typeKeys(FolderKeyDialog* dialog, const QString& key, const QString& confirm) {
        // Each field is cleared first, so a retry in the same dialog replaces the earlier text
        // instead of adding to it.
        for (const auto& [field, text] :
             {std::pair{"encryptionKeyField", key}, std::pair{"confirmKeyField", confirm}}) {
            auto* edit = dialog->findChild<QLineEdit*>(field);
            edit->clear();
            QTest::keyClicks(edit, text);
        }
    }

    // Runs "Setup Auto Encryption" or "Add Another Folder" for folder with key.
    void addThroughScreen(const QString& button, const QString& folder, const QString& key) {
        // The picker's answer must be queued before the click, since the click opens the picker.
        prompts.folderAnswers.push_back(folder);
        click(button);
        FolderKeyDialog* dialog = keyDialog();
        ASSERT_NE(dialog, nullptr);
        typeKeys(dialog, key, key);
        // Both fields hold the same key, so the dialog accepts.
        clickThroughWindow(dialog->findChild<QAbstractButton*>("confirmButton"));
        settle();
    }

    Controls controls() {
        Controls c;
        auto* setup = visible<QAbstractButton>(page, "setupButton");
        // False both when the button is missing and when it is shown but disabled.
        c.setupEnabled = setup != nullptr && setup->isEnabled();
        c.addFolder = visible<QAbstractButton>(page, "addFolderButton") != nullptr;
        auto* toggle = visible<QAbstractButton>(page, "toggleButton");
        c.toggle = toggle ? toggle->text() : QStringLiteral("(absent)");
        c.activityLog = visible<QAbstractButton>(page, "activityLogButton") != nullptr;
        c.encryptExisting = visible<QAbstractButton>(page, "encryptExistingButton") != nullptr;
        c.folderHeading = labelText(page, "watchedFoldersHeading");
        c.status = labelText(page, "statusText");
        return c;
    }

    void removeThroughScreen(const QString& folder) {
        // Remove buttons carry their folder in the "folder" property; only a visible one is used,
        // since a redrawn screen's old hidden body may still hold a button for the same folder.
        for (auto* button : page->findChildren<QAbstractButton*>("removeFolderButton")) {
            if (button->isVisible() && button->property("folder").toString() == folder) {
                clickThroughWindow(button);
                settle();
                return;
            }
        }
        // Reached only when no visible button matched the folder.
        FAIL() << "no remove button for " << folder.toStdString();
    }

    WatchLogDialog* logDialog() {
        return waitForVisible<WatchLogDialog>(host.navigator, "watchLogDialog");
    }
};

// container is the path of an encrypted file; the result is whether the key opens it.
bool opensWith(const QString& container, const std::string& key) {
    return AdvancedEncryptionService::validatePassword(container.toStdString(), key);
}

} // namespace

TEST_F(AutoEncryptionScreen, ControlsFollowTheServiceStateThroughEveryState) {
    const QString a = makeFolder("a");
    const QString b = makeFolder("b");
    open();
    // Field order: setup enabled, add folder, toggle text, activity log, encrypt existing, folder
    // heading, status; here no folders and stopped.
    const Controls noneStopped{true, false, "Start", true, false, "(absent)", "Status: Inactive"};
    EXPECT_EQ(controls(), noneStopped);

    // Setting up a folder also starts watching, as the running state below shows.
    addThroughScreen("setupButton", a, "key a");
    EXPECT_EQ(host.messageBar->text(), "Auto-encryption successfully set up");
    EXPECT_EQ(service.folders(), QStringList{a});
    EXPECT_TRUE(service.isRunning());
    const Controls foldersRunning{
        false, true, "Stop", true, false, "Watched folders (1):", "Status: Active"};
    EXPECT_EQ(controls(), foldersRunning);
    auto* path = visible<QLabel>(page, "watchedFolderPath");
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->toolTip(), a);

    click("toggleButton");
    settle();
    EXPECT_EQ(host.messageBar->text(), "Auto-encryption stopped");
    const Controls foldersStopped{
        false, true, "Start", true, true, "Watched folders (1):", "Status: Inactive"};
    EXPECT_EQ(controls(), foldersStopped);

    click("toggleButton");
    settle();
    EXPECT_EQ(host.messageBar->text(), "Auto-encryption started");
    EXPECT_EQ(controls(), foldersRunning);

    // The last folder removed while running: still running, and setting up is offered again.
    removeThroughScreen(a);
    EXPECT_TRUE(service.folders().isEmpty());
    const Controls noneRunning{true, false, "Stop", true, false, "(absent)", "Status: Active"};
    EXPECT_EQ(controls(), noneRunning);
    // With no folder left, nothing is watched even though the service still runs.
    EXPECT_EQ(service.watchCount(), 0);

    addThroughScreen("setupButton", b, "key b");
    EXPECT_EQ(service.folders(), QStringList{b});
    EXPECT_EQ(service.watchCount(), 1) << "setting up a folder then watches it";
    EXPECT_EQ(controls(), foldersRunning);

    // Stopped, then the last folder removed: starting with no folder fails with an error message
    // and nothing changes.
    click("toggleButton");
    settle();
    removeThroughScreen(b);
    EXPECT_EQ(controls(), noneStopped);
    click("toggleButton");
    settle();
    EXPECT_EQ(host.messageBar->text(), "Error starting auto-encryption");
    EXPECT_FALSE(service.isRunning());
    EXPECT_EQ(controls(), noneStopped);
}

TEST_F(AutoEncryptionScreen, KeyDialogWantsTheSameKeyTwiceAndTheFolderKeepsItsFirstKey) {
    const QString folder = makeFolder("secret stuff");
    open();

    // Cancelling the picker or the dialog changes nothing and says nothing.
    click("setupButton");
    settle();
    prompts.folderAnswers.push_back(folder);
    click("setupButton");
    FolderKeyDialog* dialog = keyDialog();
    ASSERT_NE(dialog, nullptr);
    // Cancelling the key dialog after picking a folder must also leave no folder and no message.
    clickThroughWindow(dialog->findChild<QAbstractButton*>("cancelButton"));
    settle();
    EXPECT_TRUE(service.folders().isEmpty());
    EXPECT_EQ(host.messageBar->text(), "");

    prompts.folderAnswers.push_back(folder);
    click("setupButton");
    dialog = keyDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Set Encryption Key");
    EXPECT_EQ(labelText(dialog, "folderName"), "secret stuff");
    // The folder's name is shown in bold; the size check keeps a missing label from reaching the
    // font lookup.
    EXPECT_TRUE(labelText(dialog, "folderName").size() > 0 &&
                dialog->findChild<QLabel*>("folderName")->font().bold());
    for (const char* field : {"encryptionKeyField", "confirmKeyField"}) {
        EXPECT_EQ(dialog->findChild<QLineEdit*>(field)->echoMode(), QLineEdit::Password);
    }
    const struct {
        QString key;
        QString confirm;
    } refused[] = {{"", ""}, {"one", "two"}, {"", "x"}};
    for (const auto& attempt : refused) {
        typeKeys(dialog, attempt.key, attempt.confirm);
        clickThroughWindow(dialog->findChild<QAbstractButton*>("confirmButton"));
        // Lets the dialog handle the click before checking that it stayed open.
        ASSERT_TRUE(afterPostedEvents());
        EXPECT_TRUE(dialog->isVisible()) << attempt.key.toStdString();
        EXPECT_EQ(labelText(dialog, "keyProblem"), "Keys do not match or are empty");
    }
    typeKeys(dialog, "first key #1", "first key #1");
    clickThroughWindow(dialog->findChild<QAbstractButton*>("confirmButton"));
    settle();
    ASSERT_EQ(service.folders(), QStringList{folder});

    // The same folder once more, under another key: accepted, and the first key stays.
    addThroughScreen("addFolderButton", folder, "second key");
    EXPECT_EQ(host.messageBar->text(), "Folder added successfully");
    EXPECT_EQ(service.folders(), QStringList{folder});

    const QString file = folder + "/note.txt";
    writeFile(file.toStdString(), std::string("watched"));
    // The watcher works on its own, so the test waits until the encrypted file exists and the
    // service is idle.
    ASSERT_TRUE(
        eventually([&] { return service.isIdle() && QFileInfo::exists(file + ".encrypted"); }));
    // The file opens only with the key given when the folder was first set up.
    EXPECT_TRUE(opensWith(file + ".encrypted", "first key #1"));
    EXPECT_FALSE(opensWith(file + ".encrypted", "second key"));
}

TEST_F(AutoEncryptionScreen, OptionsAreStoredAndShownByANewScreen) {
    open();
    // For each switch: its object name, the hint shown when on and when off, and the member that
    // holds it in the stored record.
    const struct {
        const char* name;
        QString on;
        QString off;
        const char* member;
    } switches[] = {
        {"deleteOriginalSwitch", "Original files will be deleted",
         "Original files will be preserved", "deleteOriginal"},
        {"encryptExistingSwitch", "Will encrypt all existing files in folder",
         "Will only encrypt new files added to folder", "encryptExistingFiles"},
    };
    for (const auto& s : switches) {
        const QString hint = QString(s.name) + "Hint";
        EXPECT_EQ(labelText(page, hint), s.off);
        auto* toggle = visible<QCheckBox>(page, s.name);
        ASSERT_NE(toggle, nullptr);
        // Clicked near the left edge, where the check box draws its indicator, rather than at its
        // centre.
        clickThroughWindow(toggle, QPoint(8, toggle->height() / 2));
        EXPECT_TRUE(toggle->isChecked());
        EXPECT_EQ(labelText(page, hint), s.on) << "shown at once";
    }
    // Log lines are written asynchronously; the test waits until the encrypt-existing line appears
    // exactly once.
    ASSERT_TRUE(eventually([&] {
        return finish(service.getLogs()).filter("Existing files will be encrypted").size() == 1;
    }));
    EXPECT_TRUE(service.deleteOriginal());
    EXPECT_TRUE(service.encryptExistingFiles());
    EXPECT_EQ(
        finish(service.getLogs()).filter("Original files will be deleted after encryption").size(),
        1);
    // The options are kept in the sealed configuration record, not as plain preferences.
    const auto record = SealedRecord::openFromPreferences(
        env.store, keys::autoEncryptionConfig, selvarin::records::passphrases::autoEncryption);
    ASSERT_TRUE(record.has_value());
    for (const auto& s : switches) {
        EXPECT_EQ(record->value(s.member, false), true) << s.member;
    }

    // The page is popped and a new one opened, so the switches shown come from storage alone.
    host.navigator->pop();
    open();
    for (const auto& s : switches) {
        auto* toggle = visible<QCheckBox>(page, s.name);
        ASSERT_NE(toggle, nullptr);
        EXPECT_TRUE(toggle->isChecked()) << s.name;
        EXPECT_EQ(labelText(page, QString(s.name) + "Hint"), s.on);
    }
}

TEST_F(AutoEncryptionScreen, LogDialogShowsTheNewestFirstAndClears) {
    QStringList entries;
    // 100 entries; the seconds wrap at 60 and are padded to two digits, so i = 65 gives
    // "[...09:00:05] entry 65".
    for (int i = 0; i < 100; ++i) {
        entries << QStringLiteral("[2026/03/07 09:00:%1] entry %2")
                       .arg(i % 60, 2, 10, QChar('0'))
                       .arg(i);
    }
    // Written to the store before the page opens, so the log starts with these entries.
    env.store.setStringList(keys::autoEncryptionLog, entries);
    open();

    click("activityLogButton");
    WatchLogDialog* dialog = logDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Activity Log");
    auto* list = dialog->findChild<QListWidget*>("logEntries");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 100);
    // The newest entry, stored last, is shown first.
    EXPECT_EQ(list->item(0)->text(), entries.back());
    EXPECT_EQ(list->item(99)->text(), entries.front());
    clickThroughWindow(dialog->findChild<QAbstractButton*>("closeLogButton"));
    settle();
    EXPECT_EQ(finish(service.getLogs()).size(), 100) << "closing clears nothing";

    click("activityLogButton");
    dialog = logDialog();
    ASSERT_NE(dialog, nullptr);
    // Clearing also closes the dialog and empties the stored log.
    clickThroughWindow(dialog->findChild<QAbstractButton*>("clearLogButton"));
    settle();
    EXPECT_EQ(visible<WatchLogDialog>(host.navigator, "watchLogDialog"), nullptr);
    EXPECT_TRUE(finish(service.getLogs()).isEmpty());

    click("activityLogButton");
    dialog = logDialog();
    ASSERT_NE(dialog, nullptr);
    // With an empty log the dialog shows this label instead of a list.
    EXPECT_EQ(labelText(dialog, "noActivities"), "No activities logged");
    EXPECT_EQ(dialog->findChild<QListWidget*>("logEntries"), nullptr);
    clickThroughWindow(dialog->findChild<QAbstractButton*>("closeLogButton"));
    settle();
}

TEST_F(AutoEncryptionScreen, EncryptsExistingFilesOnDemandAfterConfirmation) {
    const QString folder = makeFolder("existing");
    fs::create_directories(dir.path() / "existing" / "inner");
    const QString top = folder + "/top.txt";
    const QString deep = folder + "/inner/deep.txt";
    writeFile(top.toStdString(), std::string("top"));
    writeFile(deep.toStdString(), std::string("deep"));
    // The folder is added through the service before the page exists, with its two files already
    // in place.
    finish(service.addFolder(folder, "existing key"));
    // Pushed directly instead of through open, so the loading state can be seen before settling.
    page = new AutoEncryptionPage(env.services, host.navigator, host.messageBar, prompts);
    host.navigator->push(page);
    // The stored configuration is read on a worker: meanwhile only the spinner shows.
    ASSERT_TRUE(page->isLoading());
    EXPECT_NE(visible(page, "loadingIndicator"), nullptr);
    EXPECT_EQ(visible(page, "usageGuideButton"), nullptr);
    EXPECT_EQ(visible(page, "refreshButton"), nullptr);
    EXPECT_EQ(visible(page, "toggleButton"), nullptr);
    settle();
    EXPECT_NE(visible(page, "refreshButton"), nullptr);

    // The confirmation is declined the first time.
    prompts.yesNoAnswers = {false};
    click("encryptExistingButton");
    settle();
    // One question was asked and no progress was shown.
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_TRUE(prompts.asked[0].startsWith("Encrypt Existing Files: "));
    EXPECT_TRUE(
        prompts.asked[0].contains("This will encrypt all existing files in the watched folders."));
    EXPECT_TRUE(prompts.asked[0].contains("Folders to scan: 1"));
    EXPECT_TRUE(prompts.progress.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(top + ".encrypted")) << "cancelled: nothing encrypted";

    // Accepted the second time.
    prompts.yesNoAnswers = {true};
    click("encryptExistingButton");
    settle();
    // Progress was shown once with this title and text, and closed once the work ended.
    EXPECT_EQ(prompts.progress, QStringList{"Encrypting existing files...: This may take a while"});
    EXPECT_FALSE(prompts.progressOpen);
    for (const QString& file : {top, deep}) {
        EXPECT_TRUE(opensWith(file + ".encrypted", "existing key")) << file.toStdString();
        EXPECT_TRUE(QFileInfo::exists(file)) << "originals stay with the option off";
    }
    EXPECT_EQ(host.messageBar->text(),
              "Finished encrypting existing files. Check activity log for details.");
    EXPECT_EQ(host.messageBar->tone(), selvarin::ui::MessageTone::success);
    // Encrypting existing files does not start watching.
    EXPECT_FALSE(service.isRunning());
}

TEST_F(AutoEncryptionScreen, UsageGuideAndLeavingTheScreenLeaveTheServiceAsItIs) {
    open();
    click("usageGuideButton");
    settle();
    // The guide is shown through the prompts: its title, then its text.
    ASSERT_EQ(prompts.asked.size(), 1);
    EXPECT_TRUE(prompts.asked[0].startsWith("Usage Guide: <b>Auto-Encryption Setup:</b>"));
    EXPECT_TRUE(prompts.asked[0].contains(
        "Note: Each folder can have its own encryption key for better security."));

    // A forced close (a logout) while the key dialog is open: the flow ends quietly.
    prompts.folderAnswers.push_back(makeFolder("never"));
    click("setupButton");
    ASSERT_NE(keyDialog(), nullptr);
    // resetTo replaces the whole stack, as a logout does, and deletes the page while its key
    // dialog is open.
    host.navigator->resetTo(new QLabel("login"));
    ASSERT_TRUE(eventually([&] { return page.isNull(); }));
    // Posted events are run so the dialog's closing has finished before the checks below.
    ASSERT_TRUE(afterPostedEvents());
    EXPECT_TRUE(service.folders().isEmpty());
    // No dialog is left open after the forced close.
    EXPECT_EQ(host.navigator->openDialogs(), 0);

    // The back control pops the screen; watching goes on.
    finish(service.addFolder(makeFolder("kept"), "k"));
    ASSERT_TRUE(finish(service.startWatching()));
    open();
    // The home page and this screen.
    ASSERT_EQ(host.navigator->depth(), 2);
    auto* back = visible<QAbstractButton>(page, "appBarBack");
    ASSERT_NE(back, nullptr);
    clickThroughWindow(back);
    ASSERT_TRUE(eventually([&] { return page.isNull(); }));
    EXPECT_EQ(host.navigator->depth(), 1);
    // Leaving the screen keeps the service running with its one watched folder.
    EXPECT_TRUE(service.isRunning());
    EXPECT_EQ(service.watchCount(), 1);
}
