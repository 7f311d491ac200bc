/*
 * Tests the account service: logging in against an account kept in the preferences store (a name
 * plus a PasswordHash entry) or against a sealed users file of hex digests, recording each
 * successful login in a sealed history capped at historyCapacity, and changing the account
 * password through an ordered series of refusals. The Accounts fixture gives each test its own
 * TempDir and TestServices, and runs every asynchronous service call to completion with finish.
 * SetUp clears the users and history paths first. Console lines are captured and compared because
 * the service reports its progress and errors on standard output. The last tests check
 * PasswordHash entries of the form scheme$count$salt$hash directly.
 */
#include "services/accounts/AccountService.h"
#include "services/accounts/LoginHistory.h"
#include "services/accounts/PasswordHash.h"

#include "engine/base/EngineError.h"
#include "records/AppPaths.h"
#include "records/PreferenceKeys.h"
#include "records/PreferencesStore.h"
#include "records/RecordPassphrases.h"
#include "records/SealedRecord.h"
#include "support/TaskRunner.h"
#include "support/TestFiles.h"
#include "support/TestServices.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sstream>

using namespace selvarin::testing;
using namespace selvarin::records;
using namespace selvarin::services;
namespace fs = std::filesystem;

namespace {

// Runs action with standard output captured and gives the console lines it wrote.
std::vector<std::string> consoleOf(const std::function<void()>& action) {
    ::testing::internal::CaptureStdout();
    // If action throws, the capture is ended before the exception is rethrown, so standard output
    // is not left redirected for the tests that follow.
    try {
        action();
    } catch (...) {
        ::testing::internal::GetCapturedStdout();
        throw;
    }
    // getline drops each newline, and a last line without one is still kept, so the vector holds
    // exactly the lines printed.
    std::istringstream text(::testing::internal::GetCapturedStdout());
    std::vector<std::string> lines;
    for (std::string line; std::getline(text, line);) {
        lines.push_back(line);
    }
    return lines;
}

// Used to show that a password never reaches the console, whatever line it might appear in.
bool anyLineContains(const std::vector<std::string>& lines, const std::string& part) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
        return line.find(part) != std::string::npos;
    });
}

// Keeps the rows' order, so a comparison with a list of names also checks that the history is
// oldest first.
std::vector<std::string> userNamesOf(const std::vector<LoginHistoryRow>& records) {
    std::vector<std::string> names;
    for (const LoginHistoryRow& record : records) {
        names.push_back(record.userName.toStdString());
    }
    return names;
}

class Accounts : public ::testing::Test {
protected:
    TempDir dir;
    TestServices env{dir.file("prefs.ini")};
    AccountService& service = env.services.accounts();

    void SetUp() override {
        // remove_all rather than remove, so a folder left at either path (as
        // ALoginSucceedsEvenWhenItsHistoryCannotBeWritten makes at the history path) is cleared as
        // well.
        for (const QString& path : {AppPaths::usersFile(), AppPaths::loginHistoryFile()}) {
            fs::remove_all(path.toStdString());
        }
    }

    // finish runs the service's task until it completes and hands back its result.
    LoginResult login(const QString& userName, const QString& password) {
        return finish(service.login(userName, password));
    }

    // hasCurrent says whether the caller believes a password is already stored. userName is empty
    // by default, because ChangingThePasswordNeedsTheCurrentOneAndKeepsTheName shows a name given
    // during a later change is ignored.
    PasswordChangeResult change(const QString& current, const QString& newPassword,
                                const QString& confirmation, bool hasCurrent,
                                const QString& userName = {}) {
        return finish(service.changeAccountPassword(current, newPassword, confirmation, hasCurrent,
                                                    userName));
    }

    // Goes through the first-setup path, with hasCurrent false and a confirmation that matches.
    // ASSERT_TRUE returns only from this helper, and the calling test then carries on.
    void createAccount(const QString& userName, const QString& password) {
        const PasswordChangeResult result = change({}, password, password, false, userName);
        ASSERT_TRUE(result.success) << result.message.toStdString();
    }

    static void writeUsers(const Json& users) {
        // Sealed under passphrases::usersFile, the passphrase loadUsers opens with;
        // ADamagedUsersFileCountsAsNoUsers shows that a file sealed under any other passphrase
        // reads as no users.
        SealedRecord::sealIntoFile(AppPaths::usersFile(), users, passphrases::usersFile);
    }

    // Oldest first; empty without a history file.
    static std::vector<LoginHistoryRow> history() {
        // read gives an empty optional when no history file exists, which becomes an empty list
        // here. A file that cannot be opened throws EngineError instead, as
        // AnUnreadableHistoryFailsTheViewerAndIsKeptAsItIs expects.
        return LoginHistory::read(LoginHistory::file()).value_or(std::vector<LoginHistoryRow>{});
    }
};

} // namespace

// Both fields are trimmed before anything else is checked. For example, "  alice " with " \n "
// trims to "alice" and "", which is refused as fieldsRequired, and the trimmed name is still
// returned in the result.
TEST_F(Accounts, EmptyFieldsAfterTrimmingAreRefusedBeforeAnyCheck) {
    createAccount("alice", "correct horse");
    const struct {
        QString userName;
        QString password;
        QString trimmedName;
    } cases[] = {
        {"", "correct horse", ""},
        {" \t ", "correct horse", ""},
        {"alice", "", "alice"},
        {"  alice ", " \n ", "alice"},
    };
    for (const auto& c : cases) {
        const LoginResult result = login(c.userName, c.password);
        EXPECT_FALSE(result.success) << c.userName.toStdString();
        EXPECT_EQ(result.message, accountText::fieldsRequired);
        EXPECT_EQ(result.userName, c.trimmedName);
    }
    // Because the refusal comes before any credential check, no history file is ever created.
    EXPECT_FALSE(fs::exists(AppPaths::loginHistoryFile().toStdString()));
}

TEST_F(Accounts, TheAccountLogsInWithTrimmedFieldsAndTheLoginIsRecorded) {
    createAccount("alice", "correct horse");
    LoginResult result;
    // Both fields are trimmed, so "\tcorrect horse " matches the stored "correct horse".
    const auto console = consoleOf([&] { result = login("  alice ", "\tcorrect horse "); });
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.userName, "alice");
    EXPECT_TRUE(result.message.isEmpty());
    // With no history file yet, the service reports recording the login, creating the file and
    // saving one entry, in that order.
    EXPECT_EQ(console, (std::vector<std::string>{
                           "Recording login for user: alice",
                           "No existing history file, creating new one",
                           "Saved login history with 1 entries (new encryption format)",
                       }));
    EXPECT_EQ(userNamesOf(history()), std::vector<std::string>{"alice"});

    // Names compare exactly; an unknown name and a wrong password read the same.
    for (const auto& [name, password] : {std::pair<QString, QString>{"alice", "correct horsE"},
                                         {"Alice", "correct horse"},
                                         {"alicia", "correct horse"}}) {
        const LoginResult refused = login(name, password);
        EXPECT_FALSE(refused.success) << name.toStdString();
        EXPECT_EQ(refused.message, accountText::invalidCredentials);
    }
    EXPECT_EQ(history().size(), 1u) << "only successful logins are recorded";
}

// The account in preferences is "alice" with "account pass", while the users file maps alice to a
// different password, so both passwords must admit her.
TEST_F(Accounts, TheUsersFileAdmitsItsUsersAndTheAccountNameWithAPasswordOfItsOwn) {
    createAccount("alice", "account pass");
    writeUsers({{"bob", AccountService::hashPassword("bob's pass").toStdString()},
                {"alice", AccountService::hashPassword("file pass").toStdString()}});

    // The map that loadUsers returns holds exactly the file's entries, hashed with hashPassword;
    // the account in preferences is not merged into it.
    const UsersMap users = finish(service.loadUsers());
    EXPECT_EQ(users, (UsersMap{{"alice", AccountService::hashPassword("file pass")},
                               {"bob", AccountService::hashPassword("bob's pass")}}));

    const struct {
        QString userName;
        QString password;
        bool admitted;
    } cases[] = {
        {"bob", "bob's pass", true},     {"alice", "file pass", true},
        {"alice", "account pass", true}, {"bob", "account pass", false},
        {"bob", "BOB'S PASS", false},    {"carol", "bob's pass", false},
    };
    // Only the admitted cases leave an empty message; every refusal, whether the name is unknown
    // or the password is wrong, gives the same invalidCredentials text.
    for (const auto& c : cases) {
        const LoginResult result = login(c.userName, c.password);
        EXPECT_EQ(result.success, c.admitted)
            << c.userName.toStdString() << " / " << c.password.toStdString();
        EXPECT_EQ(result.message, c.admitted ? QString() : accountText::invalidCredentials);
    }
    // One entry for each admitted case, in case order: bob, then alice with the file password,
    // then alice with the account password.
    EXPECT_EQ(userNamesOf(history()), (std::vector<std::string>{"bob", "alice", "alice"}));
}

// Neither an account nor a users file exists, so setup is needed, loadUsers is empty, and a login
// with non-empty fields fails on its credentials rather than on empty fields.
TEST_F(Accounts, WithoutAccountOrUsersFileNobodyLogsIn) {
    EXPECT_TRUE(finish(service.needsAccountSetup()));
    EXPECT_FALSE(finish(service.hasAccountPassword()));
    EXPECT_TRUE(finish(service.loadUsers()).empty());
    const LoginResult result = login("anyone", "any password");
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, accountText::invalidCredentials);
    EXPECT_TRUE(history().empty());
}

// The four cases write over the same file one after another: bytes that are not a container, a
// container under another passphrase, a JSON array, and an object with a non-text value.
TEST_F(Accounts, ADamagedUsersFileCountsAsNoUsers) {
    const std::string bobHash = AccountService::hashPassword("bob's pass").toStdString();
    const struct {
        const char* what;
        std::function<void()> write;
    } cases[] = {
        {"not a container",
         [] { writeFile(AppPaths::usersFile().toStdString(), std::string("{\"bob\":\"x\"}")); }},
        {"sealed under another passphrase",
         [&] {
             SealedRecord::sealIntoFile(AppPaths::usersFile(), Json{{"bob", bobHash}},
                                        "another passphrase");
         }},
        {"an array",
         [&] {
             writeUsers(Json::array({"bob", bobHash}));
         }},
        {"a value that is not text",
         [&] {
             writeUsers({{"bob", bobHash}, {"eve", 42}});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.write();
        // users starts out non-empty, so the check below shows that loadUsers returns an empty map
        // rather than leaving the old value in place.
        UsersMap users{{"stale", "stale"}};
        const auto console = consoleOf([&] { users = finish(service.loadUsers()); });
        EXPECT_TRUE(users.empty());
        ASSERT_EQ(console.size(), 1u);
        // rfind with position 0 tests whether the line starts with the prefix. Exactly one console
        // line is printed for each damaged file.
        EXPECT_EQ(console[0].rfind("Error loading users: ", 0), 0u) << console[0];

        const LoginResult result = login("bob", "bob's pass");
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.message, accountText::invalidCredentials);
    }
}

TEST_F(Accounts, ALoginSucceedsEvenWhenItsHistoryCannotBeWritten) {
    writeUsers({{"bob", AccountService::hashPassword("bob's pass").toStdString()}});
    // A folder at the history file's path makes writing the history fail while the login itself
    // can still succeed.
    fs::create_directories(AppPaths::loginHistoryFile().toStdString());
    LoginResult result;
    const auto console = consoleOf([&] { result = login("bob", "bob's pass"); });
    EXPECT_TRUE(result.success);
    ASSERT_FALSE(console.empty());
    EXPECT_EQ(console.front(), "Recording login for user: bob");
    // The first line announces the recording and the last reports the failure, and no line holds
    // the password.
    EXPECT_EQ(console.back().rfind("Error recording login: ", 0), 0u) << console.back();
    EXPECT_FALSE(anyLineContains(console, "bob's pass"));
}

TEST_F(Accounts, AHomeWithoutADocumentsFolderGetsOneForTheHistory) {
    createAccount("alice", "correct horse");
    const fs::path documents = AppPaths::documentsFolder().toStdString();
    // Only ever the test's own home.
    ASSERT_EQ(documents, fs::path(qgetenv("HOME").toStdString()) / "Documents");
    // With the Documents folder gone, the login must recreate it to hold the history file.
    fs::remove_all(documents);
    EXPECT_TRUE(login("alice", "correct horse").success);
    EXPECT_EQ(userNamesOf(history()), std::vector<std::string>{"alice"});
}

TEST_F(Accounts, HashPasswordIsLowercaseHexSha256OfTheUtf8Bytes) {
    // As `printf '...' | sha256sum` gives them.
    EXPECT_EQ(AccountService::hashPassword("password"),
              "5e884898da28047151d0e56f8dc6292773603d0d6aabbdd62a11ef721d1542d8");
    // The non-ASCII letters make the digest depend on the string being encoded as UTF-8 before
    // hashing.
    EXPECT_EQ(AccountService::hashPassword(QStringLiteral("pässwörd")),
              "46970bef70aced8123f0d5d094717e2a5cd412041e03b26376049fe65b2834a4");
}

TEST_F(Accounts, TheHistoryKeepsTheNewestHundred) {
    Json old = Json::array();
    // Fills the history to exactly historyCapacity entries, so one more recording has to drop the
    // oldest.
    for (int i = 0; i < AccountService::historyCapacity; ++i) {
        old.push_back({{"username", "old" + std::to_string(i)},
                       {"timestamp", "2025-01-01T00:00:00.000"},
                       {"date", "2025-1-1"}});
    }
    SealedRecord::sealIntoFile(AppPaths::loginHistoryFile(), old, passphrases::usersFile);

    // With the 100 entries old0 to old99 and one more recorded, old0 is dropped: old1 becomes the
    // first entry, old99 sits at index 98 and newest at 99.
    const auto console = consoleOf([&] { finish(service.recordLogin("newest")); });
    EXPECT_EQ(console, (std::vector<std::string>{
                           "Recording login for user: newest",
                           "Read existing history with 100 entries",
                           "Saved login history with 100 entries (new encryption format)",
                       }));
    const std::vector<std::string> names = userNamesOf(history());
    ASSERT_EQ(names.size(), 100u);
    EXPECT_EQ(names.front(), "old1");
    EXPECT_EQ(names[98], "old99");
    EXPECT_EQ(names.back(), "newest");
}

TEST_F(Accounts, ARecordHoldsNameTimestampAndDateInThatOrder) {
    const QDateTime before = QDateTime::currentDateTime();
    // recordLogin trims its name as well, so " carol " is stored as "carol".
    finish(service.recordLogin(" carol "));
    finish(service.recordLogin("dave"));
    const QDateTime after = QDateTime::currentDateTime();

    const std::optional<Json> file =
        SealedRecord::openFile(AppPaths::loginHistoryFile(), passphrases::usersFile);
    ASSERT_TRUE(file.has_value());
    ASSERT_TRUE(file->is_array());
    ASSERT_EQ(file->size(), 2u);
    const Json& first = file->front();
    std::vector<std::string> members;
    for (const auto& [name, value] : first.items()) {
        members.push_back(name);
    }
    // This order is not alphabetical, so the check holds only if Json keeps members in the order
    // they were inserted.
    EXPECT_EQ(members, (std::vector<std::string>{"username", "timestamp", "date"}));
    EXPECT_EQ(first["username"], "carol");
    const QString timestamp = QString::fromStdString(first["timestamp"].get<std::string>());
    EXPECT_TRUE(QRegularExpression(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}$)")
                    .match(timestamp)
                    .hasMatch())
        << timestamp.toStdString();
    const QDateTime stamped = QDateTime::fromString(timestamp, Qt::ISODateWithMs);
    // The stamp must lie between the two readings taken around the calls, with one millisecond
    // allowed below the first.
    EXPECT_GE(stamped, before.addMSecs(-1));
    EXPECT_LE(stamped, after);
    const QString date = QString::fromStdString(first["date"].get<std::string>());
    // The date field is derived from the same moment as the timestamp, through loginDate.
    EXPECT_EQ(date, AccountService::loginDate(stamped));

    // history() parses the same rows in file order, so dave, recorded second, comes second.
    const std::vector<LoginHistoryRow> records = history();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].timestamp, timestamp);
    EXPECT_EQ(records[0].date, date);
    EXPECT_EQ(records[1].userName, "dave");
}

TEST_F(Accounts, AnUnreadableHistoryFailsTheViewerAndIsKeptAsItIs) {
    const std::string path = AppPaths::loginHistoryFile().toStdString();
    // Plain bytes at the history path, which SealedRecord cannot open.
    writeFile(path, std::string("[not sealed]"));
    EXPECT_THROW(history(), selvarin::engine::EngineError);

    env.store.setString(keys::accountUserName, "erin");
    // Writes the account straight into the store: a trimmed name plus a PasswordHash entry is all
    // that a login against the account needs.
    env.store.setString(keys::accountPasswordHash, PasswordHash::makeEntry("erin pass"));
    std::vector<std::string> console;
    LoginResult result;
    console = consoleOf([&] { result = login("erin", "erin pass"); });
    EXPECT_TRUE(result.success) << "a damaged history never blocks a login";
    // The three lines are: recording the login, the read error, and the note that the login was
    // not recorded.
    ASSERT_EQ(console.size(), 3u);
    EXPECT_EQ(console[1].rfind("Error reading existing history: ", 0), 0u) << console[1];
    EXPECT_EQ(console[2].rfind("Login not recorded: ", 0), 0u) << console[2];
    EXPECT_EQ(readFile(path), (Bytes{'[', 'n', 'o', 't', ' ', 's', 'e', 'a', 'l', 'e', 'd', ']'}))
        << "the earlier entries may still be recovered from it";
}

// The timestamp pads the year to four digits, month, day and time fields to two, and milliseconds
// to three, while the date pads nothing. For example, year 987 becomes "0987" in the timestamp but
// stays "987" in the date.
TEST(LoginTimeText, FixedLocalTimes) {
    const struct {
        QDateTime time;
        QString timestamp;
        QString date;
    } cases[] = {
        {QDateTime(QDate(2026, 3, 7), QTime(14, 5, 9, 123)), "2026-03-07T14:05:09.123", "2026-3-7"},
        {QDateTime(QDate(2026, 12, 25), QTime(0, 0)), "2026-12-25T00:00:00.000", "2026-12-25"},
        {QDateTime(QDate(987, 1, 31), QTime(23, 59, 59, 7)), "0987-01-31T23:59:59.007", "987-1-31"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AccountService::loginTimestamp(c.time), c.timestamp);
        EXPECT_EQ(AccountService::loginDate(c.time), c.date);
    }
}

// The first failing rule decides the message. The rules run in this order: current password
// missing when hasCurrent is set; new password or confirmation empty; the two differ; fewer than
// six characters counted as code points ("  ab " is five, and the three emoji are three); outer
// whitespace; hasCurrent set with nothing stored; and last, an empty trimmed user name.
TEST_F(Accounts, PasswordChangeRefusalsComeInOrderAndChangeNothing) {
    const struct {
        QString current;
        QString newPassword;
        QString confirmation;
        bool hasCurrent;
        QString userName;
        QString expected;
    } cases[] = {
        {"", "", "", true, "frank", accountText::currentPasswordRequired},
        {"", "abcdef", "abcdef", true, "frank", accountText::currentPasswordRequired},
        {"old pass", "", "abcdef", true, "frank", accountText::newPasswordRequired},
        {"", "abcdef", "", false, "frank", accountText::newPasswordRequired},
        {"", "abcde", "abcdx", false, "frank", accountText::passwordsDoNotMatch},
        {"", "abcdef", "abcdeF", false, "frank", accountText::passwordsDoNotMatch},
        {"", "abcde", "abcde", false, "frank", accountText::passwordTooShort},
        {"", "  ab ", "  ab ", false, "frank", accountText::passwordTooShort},
        // Six UTF-16 units but three characters.
        {"", "😀😀😀", "😀😀😀", false, "frank", accountText::passwordTooShort},
        {"", " abcdef", " abcdef", false, "frank", accountText::passwordOuterSpace},
        {"", "abcdef\t", "abcdef\t", false, "frank", accountText::passwordOuterSpace},
        {"old pass", "abcdef", "abcdef", true, "frank", accountText::noStoredPassword},
        {"", "abcdef", "abcdef", false, "", accountText::userNameRequired},
        {"", "abcdef", "abcdef", false, " \t", accountText::userNameRequired},
    };
    for (const auto& c : cases) {
        const PasswordChangeResult result =
            change(c.current, c.newPassword, c.confirmation, c.hasCurrent, c.userName);
        EXPECT_FALSE(result.success) << c.newPassword.toStdString();
        EXPECT_EQ(result.message, c.expected) << c.newPassword.toStdString();
    }
    // No refusal writes anything to the store, not even the user name.
    EXPECT_FALSE(env.store.contains(keys::accountPasswordHash));
    EXPECT_FALSE(env.store.contains(keys::accountUserName));
}

TEST_F(Accounts, FirstSetupCreatesTheAccountThatThenLogsIn) {
    EXPECT_TRUE(finish(service.needsAccountSetup()));
    PasswordChangeResult result;
    const auto console =
        consoleOf([&] { result = change({}, "first pass", "first pass", false, "  frank "); });
    EXPECT_TRUE(result.success);
    EXPECT_TRUE(result.message.isEmpty());
    EXPECT_EQ(console, std::vector<std::string>{"Account password updated"});

    EXPECT_FALSE(finish(service.needsAccountSetup()));
    EXPECT_TRUE(finish(service.hasAccountPassword()));
    EXPECT_EQ(env.store.getString(keys::accountUserName), "frank");
    // The stored value is a PasswordHash entry, not the password, and PasswordHash::verify accepts
    // it.
    EXPECT_TRUE(
        PasswordHash::verify("first pass", *env.store.getString(keys::accountPasswordHash)));
    EXPECT_TRUE(login("frank", "first pass").success);
}

TEST_F(Accounts, ChangingThePasswordNeedsTheCurrentOneAndKeepsTheName) {
    createAccount("erin", "first pass");
    // The current password is compared exactly, so a change of case is refused and the old
    // password still works.
    const PasswordChangeResult wrong = change("First pass", "second pass", "second pass", true);
    EXPECT_FALSE(wrong.success);
    EXPECT_EQ(wrong.message, accountText::currentPasswordIncorrect);
    EXPECT_TRUE(login("erin", "first pass").success);

    PasswordChangeResult result;
    const auto console = consoleOf(
        [&] { result = change("first pass", "second pass", "second pass", true, "mallory"); });
    EXPECT_TRUE(result.success) << result.message.toStdString();
    EXPECT_EQ(console, std::vector<std::string>{"Account password updated"});
    EXPECT_EQ(env.store.getString(keys::accountUserName), "erin");
    EXPECT_FALSE(login("erin", "first pass").success);
    EXPECT_TRUE(login("erin", "second pass").success);
    EXPECT_FALSE(login("mallory", "second pass").success);

    // A caller that believes no password is stored cannot replace the one that is.
    const PasswordChangeResult blind = change("", "third pass", "third pass", false);
    EXPECT_FALSE(blind.success);
    EXPECT_EQ(blind.message, accountText::currentPasswordRequired);
    EXPECT_TRUE(login("erin", "second pass").success);
}

TEST_F(Accounts, AFailedWriteIsReportedWithoutThePassword) {
    // A plain file where prefs.ini's folder should be makes every write to the preferences fail.
    writeFile(dir.file("blocker"), std::string("a file where a folder should be"));
    TestServices blocked(dir.file("blocker/prefs.ini"));
    AccountService& accounts = blocked.services.accounts();
    PasswordChangeResult result;
    const auto console = consoleOf([&] {
        result =
            finish(accounts.changeAccountPassword({}, "first pass", "first pass", false, "frank"));
    });
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.message, accountText::changePasswordError);
    ASSERT_EQ(console.size(), 1u);
    // The error is printed with the exception's text and without the password, and the account is
    // still not set up.
    EXPECT_EQ(console[0].rfind("Error changing password: FileSystemException: Cannot write "
                               "preferences",
                               0),
              0u)
        << console[0];
    EXPECT_FALSE(anyLineContains(console, "first pass"));
    EXPECT_TRUE(finish(accounts.needsAccountSetup()));
}

// An entry has four '$'-separated fields: the scheme, the iteration count, a 16-byte salt and a
// 32-byte derived key, the last two in Base64.
TEST(PasswordHashEntry, HoldsSchemeCountAndAFreshSixteenByteSalt) {
    const QString first = PasswordHash::makeEntry("secret pass");
    const QString second = PasswordHash::makeEntry("secret pass");
    for (const QString& entry : {first, second}) {
        const QStringList fields = entry.split('$');
        ASSERT_EQ(fields.size(), 4) << entry.toStdString();
        EXPECT_EQ(fields[0], "pbkdf2-sha256");
        EXPECT_EQ(fields[1], "600000");
        EXPECT_EQ(QByteArray::fromBase64(fields[2].toLatin1()).size(), 16);
        EXPECT_EQ(QByteArray::fromBase64(fields[3].toLatin1()).size(), 32);
        EXPECT_TRUE(PasswordHash::verify("secret pass", entry));
        EXPECT_FALSE(PasswordHash::verify("secret pas", entry));
    }
    // Two entries made for the same password differ only because each gets a fresh salt.
    EXPECT_NE(first.split('$')[2], second.split('$')[2]);
    EXPECT_NE(first, second);
}

// PBKDF2-HMAC-SHA-256 of "password" with salt "salt" and 4096 iterations, the published test
// vector c5e478d5...aa98134a, in the stored form.
const QString knownEntry =
    QStringLiteral("pbkdf2-sha256$4096$c2FsdA==$xeR41ZKIyEGqUw22hFxMjZYok6ABzk4RpJY4c6qYE0o=");

TEST(PasswordHashEntry, UsesTheStoredSaltAndCount) {
    const QByteArray salt("salt");
    // With the salt and count given explicitly, makeEntry reproduces knownEntry exactly, so verify
    // must take the salt and count from the entry rather than from fixed values.
    EXPECT_EQ(PasswordHash::makeEntry(
                  "password",
                  {reinterpret_cast<const std::uint8_t*>(salt.constData()), std::size_t(4)}, 4096),
              knownEntry);
    EXPECT_TRUE(PasswordHash::verify("password", knownEntry));
    EXPECT_FALSE(PasswordHash::verify("Password", knownEntry));
}

TEST(PasswordHashEntry, AMalformedEntryNeverVerifies) {
    const QString salt = "c2FsdA==";
    const QString hash = "xeR41ZKIyEGqUw22hFxMjZYok6ABzk4RpJY4c6qYE0o=";
    // Each entry breaks one thing: the number of fields, the scheme name or its case, a count that
    // is not a plain positive decimal, a salt that is empty, unpadded or not Base64, a key that is
    // cut short, or whitespace around the entry.
    const QString entries[] = {
        "",
        "pbkdf2-sha256",
        "pbkdf2-sha256$4096$" + salt,
        "pbkdf2-sha256$4096$" + salt + "$" + hash + "$",
        "pbkdf2-sha1$4096$" + salt + "$" + hash,
        "PBKDF2-SHA256$4096$" + salt + "$" + hash,
        "pbkdf2-sha256$04096$" + salt + "$" + hash,
        "pbkdf2-sha256$+4096$" + salt + "$" + hash,
        "pbkdf2-sha256$ 4096$" + salt + "$" + hash,
        "pbkdf2-sha256$4096 $" + salt + "$" + hash,
        "pbkdf2-sha256$0$" + salt + "$" + hash,
        "pbkdf2-sha256$-1$" + salt + "$" + hash,
        "pbkdf2-sha256$$" + salt + "$" + hash,
        "pbkdf2-sha256$4096$$" + hash,
        "pbkdf2-sha256$4096$c2FsdA$" + hash,
        "pbkdf2-sha256$4096$c2Fs*A==$" + hash,
        "pbkdf2-sha256$4096$" + salt + "$" + hash.chopped(1),
        "pbkdf2-sha256$4096$" + salt + "$" + hash.left(40),
        "pbkdf2-sha256$4096$" + salt + "$" + hash + "\n",
        " pbkdf2-sha256$4096$" + salt + "$" + hash,
    };
    // The well-formed entry verifies, so each refusal below comes from the one field that was
    // changed.
    ASSERT_TRUE(PasswordHash::verify("password", "pbkdf2-sha256$4096$" + salt + "$" + hash));
    for (const QString& entry : entries) {
        // verified starts out true, so an entry that throws fails both checks below rather than
        // passing silently.
        bool verified = true;
        EXPECT_NO_THROW(verified = PasswordHash::verify("password", entry)) << entry.toStdString();
        EXPECT_FALSE(verified) << entry.toStdString();
    }
}
