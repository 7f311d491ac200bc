/*
 * Checks and changes who may log in. A login is trimmed and then checked on the passwordChecks
 * pool, first against the preferences account and then against the sealed users file. A successful
 * login is then appended to the capped history on the records pool. A password change is validated
 * on the caller's thread and then decided and written within a single store.change on the records
 * pool. Every coroutine hands its blocking step to runOnWorker and turns failures into result
 * messages or console lines.
 */
#include "services/accounts/AccountService.h"

#include "services/WorkerCall.h"
#include "services/WorkerPools.h"
#include "services/accounts/PasswordHash.h"

#include "engine/base/Console.h"
#include "engine/base/EngineError.h"
#include "engine/crypto/Crypto.h"
#include "records/AccountRecords.h"
#include "records/AppPaths.h"
#include "records/PreferenceKeys.h"
#include "records/PreferencesStore.h"
#include "records/RecordPassphrases.h"
#include "records/SealedRecord.h"

#include <nlohmann/json.hpp>

#include <QDir>
#include <QFileInfo>

#include <optional>

namespace selvarin::services {

using engine::GeneralError;
using records::Json;
using records::PreferencesStore;
using records::SealedRecord;
namespace keys = records::keys;

namespace {

// An entry written as empty text counts as absent: it can hold neither a name nor a hash.
std::optional<QString> storedText(const PreferencesStore& store, const QString& key) {
    std::optional<QString> text = store.getString(key);
    if (text && text->isEmpty()) {
        return std::nullopt;
    }
    return text;
}

// Compares the UTF-8 bytes of both texts through constantTimeEqual rather than QString equality.
bool sameText(const QString& a, const QString& b) {
    const QByteArray left = a.toUtf8();
    const QByteArray right = b.toUtf8();
    return engine::crypto::constantTimeEqual(
        {reinterpret_cast<const std::uint8_t*>(left.constData()),
         static_cast<std::size_t>(left.size())},
        {reinterpret_cast<const std::uint8_t*>(right.constData()),
         static_cast<std::size_t>(right.size())});
}

// A missing file gives an empty map. Any exception while opening or reading it is printed and also
// gives an empty map, so a broken users file only means nobody logs in through it.
UsersMap readUsers() {
    try {
        const std::optional<Json> record =
            SealedRecord::openFile(records::AppPaths::usersFile(), records::passphrases::usersFile);
        return record ? records::usersFromRecord(*record) : UsersMap{};
    } catch (const std::exception& error) {
        printLine("Error loading users: " + engine::errorText(error));
        return {};
    }
}

// A matching account name with a wrong password still falls through to the users file. So a name
// present in both can log in with either of its passwords.
bool credentialsMatch(const PreferencesStore& store, const QString& userName,
                      const QString& password) {
    const std::optional<QString> accountName = storedText(store, keys::accountUserName);
    if (accountName && *accountName == userName) {
        const std::optional<QString> entry = storedText(store, keys::accountPasswordHash);
        if (entry && PasswordHash::verify(password, *entry)) {
            return true;
        }
    }
    // The account's name may also be in the users file, with a password of its own there.
    const UsersMap users = readUsers();
    const auto user = users.find(userName);
    // The users file holds hex SHA-256 digests, so the typed password is hashed the same way and
    // the two hex texts are compared.
    return user != users.end() && sameText(user->second, PasswordHash::sha256Hex(password));
}

Json readHistoryFile(const QString& path) {
    std::optional<Json> history = SealedRecord::openFile(path, records::passphrases::usersFile);
    // An absent record reads as an empty history; a record that is not an array throws, and
    // appendLogin then leaves the file alone.
    if (!history) {
        return Json::array();
    }
    if (!history->is_array()) {
        throw GeneralError("Login history is not a JSON array");
    }
    return std::move(*history);
}

// The history file is changed under the preferences lock, so that two processes recording a
// login at once never drop one another's entry. A history that exists but cannot be read is
// left as it is and the login is not recorded: its earlier entries are not thrown away.
void appendLogin(const QString& userName, const QDateTime& time) {
    printLine("Recording login for user: " + userName.toStdString());
    const QString path = records::AppPaths::loginHistoryFile();
    // Starting from an empty array covers the case where no history file exists yet.
    Json history = Json::array();
    if (QFileInfo::exists(path)) {
        try {
            history = readHistoryFile(path);
        } catch (const std::exception& error) {
            printLine("Error reading existing history: " + engine::errorText(error));
            printLine("Login not recorded: the login history file cannot be read and is kept as "
                      "it is: " +
                      path.toStdString());
            return;
        }
        printLine("Read existing history with " + std::to_string(history.size()) + " entries");
    } else {
        printLine("No existing history file, creating new one");
    }
    Json entry = Json::object();
    entry["username"] = userName.toStdString();
    entry["timestamp"] = AccountService::loginTimestamp(time).toStdString();
    entry["date"] = AccountService::loginDate(time).toStdString();
    history.push_back(std::move(entry));
    const auto capacity = static_cast<std::size_t>(AccountService::historyCapacity);
    // Drops the oldest entries: 100 stored plus the new one makes 101, so the first one is erased
    // and the newest 100 remain.
    if (history.size() > capacity) {
        history.erase(history.begin(),
                      history.begin() + static_cast<std::ptrdiff_t>(history.size() - capacity));
    }
    // A new user's home may have no documents folder yet.
    const QString folder = QFileInfo(path).absolutePath();
    // A failure here or in sealing propagates out of the change and is caught in recordLoginNow,
    // so recording a login never throws a std::exception.
    if (!QDir().mkpath(folder)) {
        throw engine::FileSystemError("Cannot create folder", folder.toStdString());
    }
    SealedRecord::sealIntoFile(path, history, records::passphrases::usersFile);
    printLine("Saved login history with " + std::to_string(history.size()) +
              " entries (new encryption format)");
}

void recordLoginNow(PreferencesStore& store, const QString& userName, const QDateTime& time) {
    try {
        // The preference values are left untouched; the change serves only to hold the lock while
        // the history is appended.
        store.change([&](records::PreferencesValues&) { appendLogin(userName, time); });
    } catch (const std::exception& error) {
        printLine("Error recording login: " + engine::errorText(error));
    }
}

// The checks that need neither the preferences nor the slow hash, in the order the user is told.
QString newPasswordProblem(const QString& currentPassword, const QString& newPassword,
                           const QString& confirmation, bool hasCurrent) {
    // The checks run in a fixed order and only the first problem found is returned.
    if (hasCurrent && currentPassword.isEmpty()) {
        return accountText::currentPasswordRequired;
    }
    if (newPassword.isEmpty() || confirmation.isEmpty()) {
        return accountText::newPasswordRequired;
    }
    if (newPassword != confirmation) {
        return accountText::passwordsDoNotMatch;
    }
    // Counts code points, not UTF-16 units: "ab😀cd" is six units but five code points, so it is
    // too short.
    if (newPassword.toUcs4().size() < AccountService::minimumPasswordLength) {
        return accountText::passwordTooShort;
    }
    // A login trims what was typed, so such a password could never be entered again.
    if (newPassword.trimmed() != newPassword) {
        return accountText::passwordOuterSpace;
    }
    // An empty result means no problem; changeAccountPassword tests for it with isEmpty().
    return {};
}

// Text of an entry in a reading; empty text counts as absent.
std::optional<QString> textIn(const records::PreferencesValues& values, const QString& key) {
    std::optional<QString> text = values.getString(key);
    if (text && text->isEmpty()) {
        return std::nullopt;
    }
    return text;
}

PasswordChangeResult storeNewPassword(PreferencesStore& store, const QString& currentPassword,
                                      const QString& newPassword, bool hasCurrent,
                                      const QString& userName) {
    // Starts as success; each early return inside the change replaces it with the reason for
    // refusing.
    PasswordChangeResult result{true, {}};
    // One change under the preferences lock: the current password is checked against the
    // entry that is replaced, whatever another process did since the dialog opened.
    store.change([&](records::PreferencesValues& values) {
        const std::optional<QString> entry = textIn(values, keys::accountPasswordHash);
        // The dialog saw a password when it opened, but none is stored now.
        if (hasCurrent && !entry) {
            result = {false, accountText::noStoredPassword};
            return;
        }
        // A stored entry demands the current password even when the dialog offered no such field,
        // for example when another process set a password after the dialog opened.
        if (entry) {
            if (currentPassword.isEmpty()) {
                result = {false, accountText::currentPasswordRequired};
                return;
            }
            if (!PasswordHash::verify(currentPassword, *entry)) {
                result = {false, accountText::currentPasswordIncorrect};
                return;
            }
        }
        // The user name is written only while none is stored; otherwise the given name is ignored.
        const bool firstSetup = !textIn(values, keys::accountUserName).has_value();
        if (firstSetup && userName.isEmpty()) {
            result = {false, accountText::userNameRequired};
            return;
        }
        values.setString(keys::accountPasswordHash, PasswordHash::makeEntry(newPassword));
        if (firstSetup) {
            values.setString(keys::accountUserName, userName);
        }
    });
    if (result.success) {
        printLine("Account password updated");
    }
    return result;
}

} // namespace

AccountService::AccountService(PreferencesStore& store, WorkerPools& pools)
    : m_store(store)
    , m_pools(pools) {}

QCoro::Task<LoginResult> AccountService::login(QString userName, QString password) {
    const QString user = userName.trimmed();
    // The password is trimmed as well, which is why a new password with outer spaces is refused.
    const QString typed = password.trimmed();
    if (user.isEmpty() || typed.isEmpty()) {
        co_return LoginResult{false, user, accountText::fieldsRequired};
    }
    bool accepted = false;
    try {
        QCoro::Task<bool> check = runOnWorker<bool>(
            m_pools.passwordChecks(), [&store = m_store, user, typed](const ProgressReport&) {
                // The store is captured by reference and read on the pool thread.
                return credentialsMatch(store, user, typed);
            });
        accepted = co_await std::move(check);
    } catch (const std::exception& error) {
        printLine("Error during login: " + engine::errorText(error));
        co_return LoginResult{false, user, accountText::loginError};
    }
    if (!accepted) {
        co_return LoginResult{false, user, accountText::invalidCredentials};
    }
    // recordLogin catches its own errors, so an accepted login is answered with success once the
    // attempt to record it has finished.
    QCoro::Task<void> record = recordLogin(user);
    co_await std::move(record);
    co_return LoginResult{true, user, {}};
}

QCoro::Task<bool> AccountService::needsAccountSetup() {
    QCoro::Task<bool> run =
        runOnWorker<bool>(m_pools.records(), [&store = m_store](const ProgressReport&) {
            // Runs on the records pool, so the answer comes after every record change queued
            // before it.
            return !storedText(store, keys::accountUserName).has_value();
        });
    co_return co_await std::move(run);
}

QCoro::Task<bool> AccountService::hasAccountPassword() {
    QCoro::Task<bool> run =
        runOnWorker<bool>(m_pools.records(), [&store = m_store](const ProgressReport&) {
            return storedText(store, keys::accountPasswordHash).has_value();
        });
    co_return co_await std::move(run);
}

QCoro::Task<PasswordChangeResult>
AccountService::changeAccountPassword(QString currentPassword, QString newPassword,
                                      QString confirmation, bool hasCurrent, QString userName) {
    // These checks need no hashing or store, so they run on the caller's thread; the stored entry
    // is still checked again inside the change.
    const QString problem =
        newPasswordProblem(currentPassword, newPassword, confirmation, hasCurrent);
    if (!problem.isEmpty()) {
        co_return PasswordChangeResult{false, problem};
    }
    const QString name = userName.trimmed();
    PasswordChangeResult result;
    try {
        QCoro::Task<PasswordChangeResult> run = runOnWorker<PasswordChangeResult>(
            m_pools.records(), [&store = m_store, currentPassword, newPassword, hasCurrent,
                                name](const ProgressReport&) {
                return storeNewPassword(store, currentPassword, newPassword, hasCurrent, name);
            });
        result = co_await std::move(run);
    } catch (const std::exception& error) {
        printLine("Error changing password: " + engine::errorText(error));
        result = {false, accountText::changePasswordError};
    }
    co_return result;
}

QCoro::Task<UsersMap> AccountService::loadUsers() {
    QCoro::Task<UsersMap> run = runOnWorker<UsersMap>(
        m_pools.passwordChecks(), [](const ProgressReport&) { return readUsers(); });
    co_return co_await std::move(run);
}

QCoro::Task<void> AccountService::recordLogin(QString userName) {
    const QString user = userName.trimmed();
    // The time is taken when the call is made on the caller's thread, not when the worker gets to
    // it.
    const QDateTime now = QDateTime::currentDateTime();
    QCoro::Task<void> run =
        runOnWorker<void>(m_pools.records(), [&store = m_store, user, now](const ProgressReport&) {
            recordLoginNow(store, user, now);
        });
    try {
        co_await std::move(run);
    } catch (const std::exception& error) {
        printLine("Error recording login: " + engine::errorText(error));
    }
}

QString AccountService::hashPassword(const QString& password) {
    // Gives the unsalted hex SHA-256 used by the users file, not the salted entry that
    // PasswordHash::makeEntry writes to the preferences.
    return PasswordHash::sha256Hex(password);
}

QString AccountService::loginTimestamp(const QDateTime& time) {
    // QDateTime keeps milliseconds only, so the microsecond digits the history format allows
    // (when they are not zero) never arise here.
    return time.toLocalTime().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
}

QString AccountService::loginDate(const QDateTime& time) {
    const QDate date = time.toLocalTime().date();
    // Integer arguments are not zero-padded, so month 3 and day 7 appear as "3" and "7".
    return QStringLiteral("%1-%2-%3").arg(date.year()).arg(date.month()).arg(date.day());
}

bool AccountService::accountExists() const {
    // Opens neither record: the hash entry only has to be present and the users file only has to
    // exist.
    return m_store.getString(records::keys::accountPasswordHash) ||
           QFileInfo::exists(records::AppPaths::usersFile());
}

std::optional<QString> AccountService::storedUserName() const {
    return m_store.getString(records::keys::accountUserName);
}

} // namespace selvarin::services
