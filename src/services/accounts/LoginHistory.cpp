/*
 * Reads the sealed login-history file into display rows and formats their timestamps. read opens
 * the file with the users-file passphrase, insists on a JSON array and maps each element through
 * rowOf, which classifies a record instead of throwing, so one bad record spoils only its own row.
 * load runs read on a worker pool. formatTimestamp relies on parseDateTime, which matches an
 * ISO-8601 pattern, builds a QDate and QTime and converts zoned times to UTC.
 */
#include "services/accounts/LoginHistory.h"

#include "engine/base/Console.h"
#include "engine/base/EngineError.h"
#include "records/AppPaths.h"
#include "records/RecordPassphrases.h"
#include "records/SealedRecord.h"
#include "services/WorkerCall.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

namespace selvarin::services {

using records::Json;

namespace {

// Null gives invalid with no problem text, and a non-object gives corrupted naming its JSON type.
// An object is a login even with fields missing; a username that is not text is shown as its JSON
// dump, so 42 becomes "42".
LoginHistoryRow rowOf(const Json& record) {
    LoginHistoryRow row;
    if (record.is_null()) {
        row.kind = LoginHistoryRow::Kind::invalid;
        return row;
    }
    if (!record.is_object()) {
        row.kind = LoginHistoryRow::Kind::corrupted;
        row.problem = QStringLiteral("a login record is not a JSON object but ") +
                      QString::fromUtf8(record.type_name());
        return row;
    }
    const auto user = record.find("username");
    if (user == record.end() || user->is_null()) {
        row.userName = QStringLiteral("Unknown");
    } else if (user->is_string()) {
        row.userName = QString::fromStdString(user->get<std::string>());
    } else {
        row.userName = QString::fromStdString(user->dump());
    }
    const auto time = record.find("timestamp");
    // A missing or null timestamp leaves the optional empty. Only a present non-text timestamp
    // marks the row corrupted, and it returns before date is read.
    if (time != record.end() && !time->is_null()) {
        if (!time->is_string()) {
            row.kind = LoginHistoryRow::Kind::corrupted;
            row.problem = QStringLiteral("the timestamp is not text but ") +
                          QString::fromUtf8(time->type_name());
            return row;
        }
        row.timestamp = QString::fromStdString(time->get<std::string>());
    }
    const auto date = record.find("date");
    // A date that is not text is ignored silently, unlike a timestamp that is not text.
    if (date != record.end() && date->is_string()) {
        row.date = QString::fromStdString(date->get<std::string>());
    }
    return row;
}

// An ISO-8601 date with an optional time and zone, in the extended or the basic form:
// 2026-03-07, 2026-03-07T14:05, 2026-03-07 14:05:09.123456, 20260307T140509Z, ...+02:00.
const QRegularExpression isoDateTime(QStringLiteral(
    R"(^(\d{4})-?(\d\d)-?(\d\d)(?:[ T](\d\d)(?::?(\d\d)(?::?(\d\d)(?:[.,](\d+))?)?)?)"
    R"(( ?[zZ]| ?([-+])(\d\d)(?::?(\d\d))?)?)?$)"));

std::optional<QDateTime> parseDateTime(const QString& text) {
    const QRegularExpressionMatch match = isoDateTime.match(text);
    if (!match.hasMatch()) {
        return std::nullopt;
    }
    // An optional group that did not match captures empty text, which toInt turns into 0, so a
    // bare date yields midnight.
    const auto number = [&](int group) { return match.captured(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    int milliseconds = 0;
    if (match.hasCaptured(7)) {
        // The fraction is padded and cut to three digits: "5" becomes "500", 500 ms; "123456"
        // becomes "123", 123 ms.
        milliseconds = (match.captured(7) + QStringLiteral("00")).left(3).toInt();
    }
    const QTime time(number(4), number(5), number(6), milliseconds);
    // The pattern accepts any two digits, so QDate and QTime reject impossible values such as
    // 2026-02-30 or hour 25.
    if (!date.isValid() || !time.isValid()) {
        return std::nullopt;
    }
    // Without a zone suffix the value stays a local-time QDateTime and is shown as written.
    if (!match.hasCaptured(8)) {
        return QDateTime(date, time);
    }
    // A time with a zone is shown in universal time, as the record keeps no local zone for it.
    int offsetSeconds = 0;
    if (match.hasCaptured(9)) {
        // Group 9 is the sign; a lone "Z" leaves it uncaptured, so the offset stays 0. "+02:30"
        // gives 2*3600+30*60 = 9000 seconds; "-05" gives -18000, since the empty minutes read as
        // 0.
        offsetSeconds = (number(10) * 3600 + number(11) * 60) *
                        (match.captured(9) == QLatin1String("-") ? -1 : 1);
    }
    // For example, 2026-03-07T14:05+02:00 becomes 12:05 UTC and is shown as "2026/03/07 12:05".
    return QDateTime(date, time, QTimeZone(offsetSeconds)).toUTC();
}

} // namespace

std::optional<std::vector<LoginHistoryRow>> LoginHistory::read(const QString& path) {
    const std::optional<Json> history =
        records::SealedRecord::openFile(path, records::passphrases::usersFile);
    if (!history) {
        return std::nullopt;
    }
    // A file of the wrong shape fails the whole read, whereas a bad element only costs its row.
    if (!history->is_array()) {
        throw engine::GeneralError("Login history is not a JSON array");
    }
    std::vector<LoginHistoryRow> rows;
    rows.reserve(history->size());
    for (const Json& record : *history) {
        rows.push_back(rowOf(record));
    }
    return rows;
}

QCoro::Task<std::optional<std::vector<LoginHistoryRow>>> LoginHistory::load(QThreadPool* worker,
                                                                            QString path) {
    using Rows = std::optional<std::vector<LoginHistoryRow>>;
    QCoro::Task<Rows> run = services::runOnWorker<Rows>(
        worker, [path](const services::ProgressReport&) { return read(path); });
    co_return co_await std::move(run);
}

QString LoginHistory::formatTimestamp(const QString& text) {
    if (text.isEmpty()) {
        return QStringLiteral("Unknown");
    }
    const std::optional<QDateTime> time = parseDateTime(text);
    if (!time) {
        printLine("Error formatting timestamp \"" + text.toStdString() + "\": Invalid date format");
        return text;
    }
    // A fixed English (US) locale keeps the output independent of the system locale; HH is the
    // zero-padded 24-hour clock.
    return QLocale(QLocale::English, QLocale::UnitedStates)
        .toString(*time, QStringLiteral("yyyy/MM/dd HH:mm"));
}

QString LoginHistory::file() {
    return records::AppPaths::loginHistoryFile();
}

} // namespace selvarin::services
