// The login-history viewer: reading the sealed file record by record, the rows it shows and
// every way it can have nothing to show.
#include "support/PageHost.h"

#include "screens/logs/LoginHistoryDialog.h"
#include "services/accounts/LoginHistory.h"

#include "records/AppPaths.h"
#include "records/RecordPassphrases.h"
#include "records/SealedRecord.h"
#include "support/TestFiles.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace selvarin::testing;
using selvarin::records::AppPaths;
using selvarin::records::Json;
using selvarin::records::SealedRecord;
using selvarin::screens::LoginHistoryDialog;
using selvarin::services::LoginHistory;

namespace {

// The null check sits in the loop condition, so a dialog without the list yields an empty list
// rather than a crash.
QStringList rowsOf(QDialog* dialog) {
    QStringList rows;
    auto* list = dialog->findChild<QListWidget*>("loginHistoryList");
    for (int i = 0; list != nullptr && i < list->count(); ++i) {
        rows << list->item(i)->text();
    }
    return rows;
}

// Runs the viewer against a history file at the real application path, which SetUp clears before
// each test and which some cases replace with a folder.
class LoginHistoryViewer : public ::testing::Test {
protected:
    // Both a file and a folder at the history path are removed, because one case below leaves a
    // folder there; the documents folder is created first so writes to the path can succeed.
    void SetUp() override {
        QDir().mkpath(AppPaths::documentsFolder());
        QFile::remove(path);
        QDir(path).removeRecursively();
    }
    void TearDown() override { QDir(path).removeRecursively(); }

    // Seals the JSON with the users-file passphrase; the row test shows that the viewer reads back
    // what is sealed this way.
    static void writeHistory(const Json& history) {
        SealedRecord::sealIntoFile(AppPaths::loginHistoryFile(), history,
                                   selvarin::records::passphrases::usersFile);
    }

    // Opens the viewer and gives its console lines once it has answered.
    std::string view() {
        ::testing::internal::CaptureStdout();
        // done is reset first so that only this run's completion counts.
        done = false;
        task = run(window);
        // Waits for either outcome: a readable history leaves the dialog open until it is closed,
        // while every path with nothing to show ends without one.
        const bool answered =
            eventually([&] { return done || visibleDialog("loginHistoryDialog") != nullptr; });
        EXPECT_TRUE(answered) << "the viewer neither showed its dialog nor ended";
        return ::testing::internal::GetCapturedStdout();
    }

    QCoro::Task<void> run(PageHost& screen) {
        QCoro::Task<void> viewing =
            LoginHistoryDialog::view(&records, screen.navigator, screen.messageBar);
        co_await std::move(viewing);
        done = true;
    }

    const QString path = AppPaths::loginHistoryFile();
    QThreadPool records;
    PageHost window;
    QCoro::Task<void> task;
    bool done = false;
};

} // namespace

// Parsed times are shown as "yyyy/MM/dd HH:mm", dropping seconds and fractions; a date alone gets
// 00:00, and an offset is applied, so 14:05 at +02:00 shows as 12:05 while 14:05Z stays 14:05.
// Empty text shows "Unknown", and text that does not parse, including the impossible 30 February
// and hour 25, comes back unchanged.
TEST(LoginHistoryFormat, TimestampsTable) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"", "Unknown"},
        {"2026-03-07T14:05:09.123", "2026/03/07 14:05"},
        {"2026-03-07T14:05:09.123456", "2026/03/07 14:05"},
        {"2026-03-07T09:05:59", "2026/03/07 09:05"},
        {"2026-03-07 23:59", "2026/03/07 23:59"},
        {"2026-03-07", "2026/03/07 00:00"},
        {"20260307T140509", "2026/03/07 14:05"},
        {"2026-03-07T14:05:09Z", "2026/03/07 14:05"},
        {"2026-03-07T14:05:09+02:00", "2026/03/07 12:05"},
        {"Unknown time", "Unknown time"},
        {"2026-02-30T10:00:00", "2026-02-30T10:00:00"},
        {"07/03/2026 14:05", "07/03/2026 14:05"},
        {"2026-03-07T25:00", "2026-03-07T25:00"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LoginHistory::formatTimestamp(QString::fromUtf8(c.text)), c.shown) << c.text;
    }
    ::testing::internal::CaptureStdout();
    (void)LoginHistory::formatTimestamp("Unknown time");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "Error formatting timestamp \"Unknown time\": Invalid date format\n");
}

TEST_F(LoginHistoryViewer, RowsNewestFirstWithTheirFallbacks) {
    writeHistory(Json::parse(R"([
        {"username": "alice", "timestamp": "2026-03-07T14:05:09.123", "date": "2026-3-7"},
        {"date": "2026-3-8"},
        null,
        {"username": "carol", "timestamp": 17},
        "not a record",
        {"username": "dave", "timestamp": ""},
        {"username": "erin", "timestamp": "2026-03-09T08:00:00.000", "date": "2026-3-9"}
    ])"));
    const std::string console = view();
    QDialog* dialog = visibleDialog("loginHistoryDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Login History");
    // Rows run newest first, the reverse of the stored array. Read that way, erin and dave show
    // normally, with dave's empty timestamp as "Unknown"; the string "not a record" and carol's
    // numeric timestamp both become "Error: corrupted entry", each with its own console reason;
    // null becomes "Invalid entry"; and the record with neither name nor timestamp shows "User:
    // Unknown" and "Unknown time".
    EXPECT_EQ(rowsOf(dialog), (QStringList{
                                  "User: erin\nTime: 2026/03/09 08:00",
                                  "User: dave\nTime: Unknown",
                                  "Error: corrupted entry",
                                  "Error: corrupted entry",
                                  "Invalid entry",
                                  "User: Unknown\nTime: Unknown time",
                                  "User: alice\nTime: 2026/03/07 14:05",
                              }));
    EXPECT_NE(console.find("Reading login history from: " + path.toStdString() + "\n"),
              std::string::npos);
    // All seven array elements count as read, including the ones later shown as errors.
    EXPECT_NE(console.find("Successfully read 7 history entries\n"), std::string::npos);
    EXPECT_NE(console.find("Error rendering history item: the timestamp is not text"),
              std::string::npos);
    EXPECT_NE(console.find("Error rendering history item: a login record is not a JSON object"),
              std::string::npos);
    // The list is held at 300 px high.
    EXPECT_EQ(dialog->findChild<QListWidget*>("loginHistoryList")->height(), 300);

    clickThroughWindow(dialog->findChild<QPushButton*>("closeButton"));
    ASSERT_TRUE(eventually([&] { return done; }));
}

TEST_F(LoginHistoryViewer, AClickOutsideClosesIt) {
    writeHistory(Json::parse(R"([{"username": "alice", "timestamp": "2026-03-07T14:05:09"}])"));
    view();
    ASSERT_NE(visibleDialog("loginHistoryDialog"), nullptr);
    window.clickOutside();
    ASSERT_TRUE(eventually([&] { return done; }));
    EXPECT_EQ(visibleDialog("loginHistoryDialog"), nullptr);
}

// Five ways of having nothing to show, each ending the viewer without a dialog and with a message
// on the bar; a folder at the file's path counts as no file, and the unsealed case checks only the
// start of its console line.
TEST_F(LoginHistoryViewer, SaysWhyThereIsNothingToShow) {
    const struct {
        const char* what;
        std::function<void(const QString&)> prepare;
        const char* message;
        const char* consoleLine;
    } cases[] = {
        {"no file", [](const QString&) {}, "No login history available",
         "Login history file does not exist\n"},
        {"empty", [](const QString&) { writeHistory(Json::array()); },
         "No login history entries available", "Login history is empty\n"},
        {"not an array", [](const QString&) { writeHistory(Json::object()); },
         "Error displaying login history",
         "Error viewing login history: Exception: Login history is not a JSON array\n"},
        {"not sealed",
         [](const QString& file) { writeFile(file.toStdString(), std::string("[]")); },
         "Error displaying login history", "Error viewing login history: "},
        {"a folder", [](const QString& file) { QDir().mkpath(file); }, "No login history available",
         "Login history file does not exist\n"},
    };
    for (const auto& c : cases) {
        // SetUp is called again by hand because the fixture runs once for the whole table, and
        // each case must start without the previous case's file or folder.
        SetUp();
        c.prepare(path);
        // The bar is hidden before each case so the message checked below belongs to this case.
        window.messageBar->hide();
        const std::string console = view();
        EXPECT_TRUE(done) << c.what;
        EXPECT_EQ(window.messageBar->text(), c.message) << c.what;
        EXPECT_NE(console.find(c.consoleLine), std::string::npos) << c.what << "\n" << console;
        EXPECT_EQ(visibleDialog("loginHistoryDialog"), nullptr) << c.what;
    }
}
