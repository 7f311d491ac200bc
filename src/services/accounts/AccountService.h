#pragma once

#include "records/AccountRecords.h"

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>

#include <vector>

namespace selvarin::records {
class PreferencesStore;
}

namespace selvarin::services {

class WorkerPools;

// What the login screen and the password dialog show, word for word.
namespace accountText {
inline const QString fieldsRequired = QStringLiteral("Username and password are required.");
inline const QString invalidCredentials = QStringLiteral("Invalid username or password.");
inline const QString loginError = QStringLiteral("Login error. Please try again.");
inline const QString currentPasswordRequired =
    QStringLiteral("Current password is required to change existing password.");
inline const QString newPasswordRequired =
    QStringLiteral("New password and confirmation are required.");
inline const QString passwordsDoNotMatch = QStringLiteral("New passwords do not match.");
inline const QString passwordTooShort =
    QStringLiteral("New password must be at least 6 characters long.");
inline const QString passwordOuterSpace =
    QStringLiteral("The password cannot begin or end with a space.");
inline const QString noStoredPassword = QStringLiteral("No stored account password was found.");
inline const QString currentPasswordIncorrect = QStringLiteral("Current password is incorrect.");
inline const QString userNameRequired = QStringLiteral("A user name is required.");
inline const QString changePasswordError =
    QStringLiteral("Error changing password. Please try again.");
} // namespace accountText

struct LoginResult {
    bool success = false;
    QString userName; // as typed, without leading and trailing white space
    QString message;  // empty on success
};

struct PasswordChangeResult {
    bool success = false;
    QString message; // empty on success
};

using records::UsersMap;

// Who may log in: the account kept in the preferences (its user name and a salted slow hash of
// its password) and the users of the sealed users file, which this program only reads. Every
// successful login is appended to a sealed history file. One instance per process; every read
// and change of a record runs on the records worker, in order with every other record change,
// and the slow hashing of a login on the password worker, never on the UI thread. Passwords
// never reach the console.
class AccountService final {
public:
    AccountService(records::PreferencesStore& store, WorkerPools& pools);
    AccountService(const AccountService&) = delete;
    AccountService& operator=(const AccountService&) = delete;

    // A successful login has been recorded in the history before the answer comes.
    QCoro::Task<LoginResult> login(QString userName, QString password);

    // True while no account user name is stored: the first password change then creates the
    // account under the user name it is given.
    QCoro::Task<bool> needsAccountSetup();
    QCoro::Task<bool> hasAccountPassword();

    // hasCurrent is what hasAccountPassword() answered when the dialog was opened: with it the
    // current password must verify before the new one replaces it. userName is used only when
    // no account user name is stored yet.
    QCoro::Task<PasswordChangeResult> changeAccountPassword(QString currentPassword,
                                                            QString newPassword,
                                                            QString confirmation, bool hasCurrent,
                                                            QString userName = {});

    // Never fails: a missing or unreadable users file gives an empty map.
    QCoro::Task<UsersMap> loadUsers();
    // Never fails: a history that cannot be written is reported on the console only.
    QCoro::Task<void> recordLogin(QString userName);

    // An account in the preferences or a users file: somebody can log in. Reads the store on the
    // calling thread (a quick read, no hashing).
    [[nodiscard]] bool accountExists() const;
    // The account's user name, as the login screen offers it; nullopt without an account.
    [[nodiscard]] std::optional<QString> storedUserName() const;

    [[nodiscard]] static QString hashPassword(const QString& password);
    // Local time, "2026-03-07T14:05:09.123"
    [[nodiscard]] static QString loginTimestamp(const QDateTime& time);
    // Local date without leading zeros, "2026-3-7"
    [[nodiscard]] static QString loginDate(const QDateTime& time);

    static constexpr int historyCapacity = 100;
    static constexpr int minimumPasswordLength = 6;

private:
    records::PreferencesStore& m_store;
    WorkerPools& m_pools;
};

} // namespace selvarin::services
