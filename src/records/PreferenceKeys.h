#pragma once

#include <QString>

// Every preferences entry the application uses, with the value a reader gets when it is absent.
namespace selvarin::records::keys {

inline const QString agreed = QStringLiteral("agreed");
inline constexpr bool agreedDefault = false;

inline const QString hasCompletedSetup = QStringLiteral("has_completed_setup");
inline constexpr bool hasCompletedSetupDefault = false;

inline const QString windowWidth = QStringLiteral("window_width");
inline constexpr double windowWidthDefault = 800;
inline const QString windowHeight = QStringLiteral("window_height");
inline constexpr double windowHeightDefault = 600;

// 0 or less: automatic logout is off.
inline const QString autoLogoutMinutes = QStringLiteral("auto_logout_minutes");
inline constexpr double autoLogoutMinutesDefault = 0;

// The account's user name and the salted hash of its password; absent until they are set.
inline const QString accountUserName = QStringLiteral("account_user_name");
inline const QString accountPasswordHash = QStringLiteral("account_password_hash");

// Not removed by the reset of application data.
inline const QString decryptionFailedAttempts = QStringLiteral("decryption_failed_attempts");
inline constexpr qint64 decryptionFailedAttemptsDefault = 0;
inline const QString lastDecryptionFailureTime = QStringLiteral("last_decryption_failure_time");

// Sealed records (Base64 of a container) and the watcher's plain log lines.
inline const QString autoEncryptionConfig = QStringLiteral("auto_encryption_config");
inline const QString autoEncryptionLog = QStringLiteral("auto_encryption_log");
inline const QString hiddenFilesConfig = QStringLiteral("hidden_files_config");

// What the reset of application data removes, in the order it removes them.
inline const QString resetKeys[] = {
    agreed,      accountUserName, accountPasswordHash,  hasCompletedSetup, autoLogoutMinutes,
    windowWidth, windowHeight,    autoEncryptionConfig, autoEncryptionLog, hiddenFilesConfig};

} // namespace selvarin::records::keys
