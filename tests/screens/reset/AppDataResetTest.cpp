// The reset of application data: what it removes, what it leaves, and the dialog that guards it.
#include "support/PageHost.h"

#include "screens/reset/ResetAppDataDialog.h"
#include "services/accounts/AppDataReset.h"

#include "records/AppPaths.h"
#include "records/PreferenceKeys.h"
#include "records/PreferencesStore.h"
#include "services/autoencryption/AutoEncryptionRecords.h"
#include "services/autoencryption/AutoEncryptionService.h"
#include "support/TaskRunner.h"
#include "support/TestFiles.h"
#include "support/TestServices.h"

#include <QDir>
#include <QFile>
#include <QFuture>
#include <QLabel>
#include <QPushButton>
#include <QSemaphore>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

using namespace selvarin::testing;
using selvarin::records::AppPaths;
using selvarin::records::PreferencesStore;
using selvarin::screens::ResetAppDataDialog;
using selvarin::services::AppDataReset;
namespace keys = selvarin::records::keys;

namespace {

// The exact list, in order, that AppDataReset::preferenceKeys must return and that a full reset
// removes.
const QStringList removedKeys = {
    "agreed",
    "account_user_name",
    "account_password_hash",
    "has_completed_setup",
    "auto_logout_minutes",
    "window_width",
    "window_height",
    "auto_encryption_config",
    "auto_encryption_log",
    "hidden_files_config",
};
// Keys a reset must leave: the decryption-failure counters and an entry it does not know.
const QStringList keptKeys = {"decryption_failed_attempts", "last_decryption_failure_time",
                              "some_other_entry"};

class AppDataResetTest : public ::testing::Test {
protected:
    // Starts each test with an empty storage folder, so no hidden files exist, and with every
    // listed key, a login history file and a users file present; a folder left at the history path
    // by the blocking test is removed first.
    void SetUp() override {
        QDir().mkpath(AppPaths::documentsFolder());
        QDir(AppPaths::storageFolder()).removeRecursively();
        QDir(AppPaths::loginHistoryFile()).removeRecursively();
        for (const QString& key : removedKeys + keptKeys) {
            store.setString(key, QStringLiteral("value of ") + key);
        }
        writeFile(AppPaths::loginHistoryFile().toStdString(), std::string("history"));
        writeFile(AppPaths::usersFile().toStdString(), std::string("users"));
    }
    void TearDown() override {
        QDir(AppPaths::loginHistoryFile()).removeRecursively();
        QFile::remove(AppPaths::loginHistoryFile());
        QFile::remove(AppPaths::usersFile());
    }

    // Keeps the order of removedKeys followed by keptKeys, so results compare directly with
    // concatenations of those lists.
    QStringList presentKeys() {
        QStringList present;
        for (const QString& key : removedKeys + keptKeys) {
            if (store.contains(key)) {
                present << key;
            }
        }
        return present;
    }

    // Starts the reset flow and gives its dialog.
    QDialog* openDialog() {
        done = false;
        task = run();
        return waitForDialog("resetAppDataDialog");
    }

    // The reset's bool result is awaited but not looked at; tests check its effects instead.
    QCoro::Task<void> run() {
        QCoro::Task<bool> reset =
            ResetAppDataDialog::run(env.services, window.navigator, window.messageBar);
        co_await std::move(reset);
        done = true;
    }

    TempDir dir;
    // The services read and write a preferences file inside the temporary folder, and store is
    // that same store.
    TestServices env{dir.file("prefs.ini")};
    PreferencesStore& store = env.store;
    PageHost window;
    QCoro::Task<void> task;
    bool done = false;
};

} // namespace

// With no hidden files, run returns false and removes every listed key, hidden_files_config
// included, as well as the history file, while the five-byte users file stays; a second run over
// what is left raises nothing.
TEST_F(AppDataResetTest, RemovesTheHistoryAndExactlyTheListedEntriesInOrder) {
    EXPECT_EQ(AppDataReset::preferenceKeys(), removedKeys);
    EXPECT_FALSE(AppDataReset::run(store)) << "no hidden file: the registry goes too";
    EXPECT_EQ(presentKeys(), keptKeys);
    EXPECT_FALSE(QFile::exists(AppPaths::loginHistoryFile()));
    EXPECT_EQ(readFile(AppPaths::usersFile().toStdString()).size(), 5u) << "users file stays";
    EXPECT_NO_THROW((void)AppDataReset::run(store)) << "nothing left to remove is no failure";
}

TEST_F(AppDataResetTest, TheDialogAsksWithItsTextsAndNoRemovesNothing) {
    // "No" and a click outside must both leave every key and the history file in place and post no
    // message.
    for (const char* answer : {"cancelResetButton", "outside"}) {
        QDialog* dialog = openDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("\u26A0\uFE0F Reset App Data"));
        QStringList texts;
        // Empty labels are skipped, so the list holds only visible texts, in widget order.
        for (auto* label : dialog->findChildren<QLabel*>()) {
            if (!label->text().isEmpty()) {
                texts << label->text();
            }
        }
        EXPECT_EQ(texts,
                  (QStringList{"This will permanently delete ALL app data including:",
                               "• User agreements", "• Login history", "• Auto-encryption settings",
                               "• Hidden files registry", "• All app preferences",
                               QString::fromUtf8("\u26A0\uFE0F This action CANNOT be undone!"),
                               "You will need to set up the app again from scratch."}));
        EXPECT_EQ(dialog->findChild<QPushButton*>("cancelResetButton")->text(), "No, Cancel");
        EXPECT_EQ(dialog->findChild<QPushButton*>("confirmResetButton")->text(),
                  "Yes, Reset Everything");
        if (QString(answer) == "outside") {
            window.clickOutside();
        } else {
            clickThroughWindow(dialog->findChild<QPushButton*>(answer));
        }
        ASSERT_TRUE(eventually([&] { return done; }));
        EXPECT_EQ(presentKeys(), removedKeys + keptKeys) << answer;
        EXPECT_TRUE(QFile::exists(AppPaths::loginHistoryFile())) << answer;
        EXPECT_EQ(window.messageBar->text(), QString()) << answer;
    }
}

// Confirming removes the listed keys and the history and tells the user to restart, in the error
// tone.
TEST_F(AppDataResetTest, YesResetsAndSaysSoInRed) {
    QDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    clickThroughWindow(dialog->findChild<QPushButton*>("confirmResetButton"));
    ASSERT_TRUE(eventually([&] { return done; }));
    EXPECT_EQ(
        window.messageBar->text(),
        QString::fromUtf8("\u26A0\uFE0F App data reset successfully. Please restart the app."));
    EXPECT_EQ(window.messageBar->tone(), selvarin::ui::MessageTone::error);
    EXPECT_EQ(presentKeys(), keptKeys);
    EXPECT_FALSE(QFile::exists(AppPaths::loginHistoryFile()));
}

// The history path becomes a folder with something inside it, so it cannot be deleted. Because
// that deletion comes first, the reset stops before touching any key, and its message names the
// path and is also printed to the console.
TEST_F(AppDataResetTest, AHistoryThatCannotBeDeletedStopsTheResetAndSaysWhy) {
    QFile::remove(AppPaths::loginHistoryFile());
    const QString blocker = AppPaths::loginHistoryFile() + QStringLiteral("/inside");
    QDir().mkpath(blocker);
    QDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    ::testing::internal::CaptureStdout();
    clickThroughWindow(dialog->findChild<QPushButton*>("confirmResetButton"));
    ASSERT_TRUE(eventually([&] { return done; }));
    const std::string console = ::testing::internal::GetCapturedStdout();
    const QString message = window.messageBar->text();
    EXPECT_TRUE(message.startsWith("Error resetting app data: ")) << message.toStdString();
    EXPECT_TRUE(message.contains(AppPaths::loginHistoryFile())) << message.toStdString();
    EXPECT_NE(console.find(message.toStdString() + "\n"), std::string::npos) << console;
    EXPECT_EQ(presentKeys(), removedKeys + keptKeys) << "the first step failed";
}

// With a file in the storage folder, the dialog swaps the "Hidden files registry" bullet for a
// note, and confirming keeps hidden_files_config and the stored file while removing the other
// listed keys.
TEST_F(AppDataResetTest, WhileHiddenFilesExistTheRegistryStaysAndTheDialogSaysSo) {
    const QString stored = AppPaths::storageFolder() + QStringLiteral("/stored.hidden");
    QDir().mkpath(AppPaths::storageFolder());
    writeFile(stored.toStdString(), std::string("hidden content"));
    QDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    auto* note = dialog->findChild<QLabel*>("hiddenFilesStayNote");
    ASSERT_NE(note, nullptr);
    EXPECT_EQ(note->text(), ResetAppDataDialog::hiddenFilesStayText);
    for (auto* label : dialog->findChildren<QLabel*>()) {
        EXPECT_NE(label->text(), "• Hidden files registry") << "it is not deleted";
    }
    auto* confirm = dialog->findChild<QPushButton*>("confirmResetButton");
    // The confirm button is clicked at its centre, given in the dialog's coordinates.
    QTest::mouseClick(dialog->windowHandle(), Qt::LeftButton, {},
                      confirm->mapTo(dialog, confirm->rect().center()));
    ASSERT_TRUE(eventually([&] { return done; }));
    EXPECT_EQ(presentKeys(), QStringList{"hidden_files_config"} + keptKeys);
    EXPECT_TRUE(QFile::exists(stored));

    // With the storage empty, the next reset removes the registry as well.
    QFile::remove(stored);
    // Once the storage folder holds nothing, a direct run removes the registry as well.
    EXPECT_FALSE(AppDataReset::run(store));
    EXPECT_EQ(presentKeys(), keptKeys);
}

// The stored configuration is removed first so the service begins with only the folder added here.
// After the background reset the service is stopped and has no folders, and a later option change
// writes a record that has neither the old folder nor a running state.
TEST_F(AppDataResetTest, AfterTheResetAutoEncryptionStopsAndWritesNothingBack) {
    using selvarin::services::AutoEncryptionService;
    AutoEncryptionService& service = env.services.autoEncryption();
    store.remove(keys::autoEncryptionConfig);
    const QString folder = QString::fromStdString(dir.file("watched"));
    QDir().mkpath(folder);
    finish(service.addFolder(folder, "folder key"));
    ASSERT_TRUE(finish(service.startWatching()));
    ASSERT_EQ(service.watchCount(), 1);

    finish(AppDataReset::runInBackground(store, service));
    EXPECT_FALSE(service.isRunning());
    EXPECT_EQ(service.watchCount(), 0);
    EXPECT_TRUE(service.folders().isEmpty());
    finish(service.setDeleteOriginal(true));
    const auto stored = selvarin::services::AutoEncryptionRecords(store).loadConfig();
    ASSERT_TRUE(stored.has_value());
    EXPECT_TRUE(stored->folders.isEmpty()) << "the old folder and its key are not written back";
    EXPECT_FALSE(stored->isRunning);
}

TEST_F(AppDataResetTest, AnAutoEncryptionStepThatEndsDuringTheResetLogsNothingAfterIt) {
    using selvarin::services::AutoEncryptionService;
    AutoEncryptionService& service = env.services.autoEncryption();
    store.remove(keys::autoEncryptionConfig);
    // The records worker is held while a change of an option and then the reset queue behind
    // it, so the change ends (and logs) after the reset was asked for.
    QSemaphore gate;
    // A task holding the semaphore occupies the records pool, so the option change and the reset
    // queue up behind it; releasing the gate lets both run in the order they were asked for.
    QFuture<void> hold =
        QtConcurrent::run(env.services.pools().records(), [&gate] { gate.acquire(); });
    QCoro::Task<void> change = service.setDeleteOriginal(true);
    QCoro::Task<void> reset = AppDataReset::runInBackground(store, service);
    gate.release();
    finish(std::move(change));
    finish(std::move(reset));
    hold.waitForFinished();

    // Neither the old log nor an entry for the change made before the reset is left, and no
    // configuration record is written back.
    EXPECT_FALSE(store.contains(keys::autoEncryptionLog)) << "neither the old log nor a new entry";
    EXPECT_TRUE(finish(service.getLogs()).isEmpty());
    EXPECT_FALSE(store.contains(keys::autoEncryptionConfig));
    // Entries after the reset are written as before.
    finish(service.setEncryptExistingFiles(true));
    EXPECT_EQ(finish(service.getLogs()).size(), 1);
}
