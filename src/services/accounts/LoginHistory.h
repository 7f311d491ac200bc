#pragma once

#include <QCoroTask>
#include <QString>

class QThreadPool;

#include <optional>
#include <vector>

namespace selvarin::services {

// One record of the login-history file as the viewer shows it.
struct LoginHistoryRow {
    enum class Kind {
        login,     // an object: userName and timestamp below
        invalid,   // null
        corrupted, // anything else that cannot be shown; problem says why
    };
    Kind kind = Kind::login;
    QString userName;                 // "Unknown" when the record has none
    std::optional<QString> timestamp; // absent when the record has none
    QString problem;
    QString date{}; // as the record holds it; empty when it has none or it is not text
};

// The one reader of the sealed login history (the account service only appends to it). A record
// that cannot be shown costs only its own row.
class LoginHistory final {
public:
    LoginHistory() = delete;

    // Oldest first, as in the file; nullopt when there is no file. Fails with the engine's error
    // when the file cannot be opened, or when it does not hold a JSON array.
    [[nodiscard]] static std::optional<std::vector<LoginHistoryRow>> read(const QString& path);
    // read() on worker.
    [[nodiscard]] static QCoro::Task<std::optional<std::vector<LoginHistoryRow>>>
    load(QThreadPool* worker, QString path);

    // Where the login history of this user is kept.
    [[nodiscard]] static QString file();

    // "2026/03/07 14:05" for an ISO-8601 date-time; "Unknown" for empty text; any other text
    // comes back unchanged, with a console line saying why.
    [[nodiscard]] static QString formatTimestamp(const QString& text);
};

} // namespace selvarin::services
