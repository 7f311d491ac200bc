/*
 * Keeps the in-memory activity log and renders its entries. add either merges a new action into
 * the entry for the same file and calendar day, or puts a new entry at the front and trims to
 * capacity. toJson writes each entry with a fixed key order, and relativeTime turns the age of a
 * timestamp into short text.
 */
#include "services/logs/ActivityLog.h"

#include "engine/base/Console.h"
#include "services/UserText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace selvarin::services {

QString ActivityLogEntry::toJson() const {
    // Built by hand: QJsonObject sorts its keys, and the order here is part of the form.
    const auto text = [](const QJsonValue& value) {
        // QJsonDocument holds only arrays or objects, so the value is wrapped in a one-element
        // array and the brackets are cut off: the string a gives ["a"], then "a".
        return QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact))
            .mid(1)
            .chopped(1);
    };
    QJsonObject details;
    if (actionDetails) {
        for (const auto& [key, value] : *actionDetails) {
            details.insert(key, value);
        }
    }
    const auto optionalText = [&](const std::optional<QString>& value) {
        return value ? text(*value) : QStringLiteral("null");
    };
    // All seven values go in one multi-argument arg call, so a value that contains %2 is not
    // substituted again.
    return QStringLiteral("{\"actions\":%1,\"fileName\":%2,\"filePath\":%3,\"timestamp\":%4,"
                          "\"actionDetails\":%5,\"encryptionFormat\":%6,\"encryptionMode\":%7}")
        .arg(text(QJsonArray::fromStringList(actions)), text(fileName), text(filePath),
             text(timestamp.toString(Qt::ISODateWithMs)),
             actionDetails ? text(details) : QStringLiteral("null"), optionalText(encryptionFormat),
             optionalText(encryptionMode));
}

void ActivityLog::add(const QString& action, const QString& filePath,
                      std::optional<QString> encryptionFormat,
                      std::optional<QString> encryptionMode, const QDateTime& now) {
    for (ActivityLogEntry& entry : m_entries) {
        // The day is compared with the entry's latest action, since its timestamp moves forward
        // with each join.
        if (entry.filePath != filePath || entry.timestamp.date() != now.date()) {
            continue;
        }
        entry.actions.push_back(action);
        entry.timestamp = now;
        if (!entry.actionDetails) {
            // A joined entry gets an empty details map, so toJson writes {} for it where a fresh
            // entry writes null.
            entry.actionDetails.emplace();
        }
        if (encryptionFormat) {
            entry.encryptionFormat = encryptionFormat;
        }
        if (encryptionMode) {
            entry.encryptionMode = encryptionMode;
        }
        printLine("Activity log entry updated: " +
                  entry.actions.join(QStringLiteral(", ")).toStdString() + " - " +
                  entry.fileName.toStdString());
        return;
    }
    ActivityLogEntry entry{{action},
                           displayName(filePath),
                           filePath,
                           now,
                           std::nullopt,
                           std::move(encryptionFormat),
                           std::move(encryptionMode)};
    printLine("Activity log entry added: " + action.toStdString() + " - " +
              entry.fileName.toStdString());
    m_entries.insert(m_entries.begin(), std::move(entry));
    // The insert went to the front, so trimming drops the entry created longest ago; a joined
    // entry keeps its place and can still fall off.
    if (m_entries.size() > static_cast<std::size_t>(capacity)) {
        m_entries.resize(capacity);
    }
}

void ActivityLog::clear() {
    m_entries.clear();
    printLine("Activity log cleared");
}

QString ActivityLog::relativeTime(const QDateTime& timestamp, const QDateTime& now) {
    const qint64 ms = timestamp.msecsTo(now);
    // Integer division picks the largest whole unit: 5,400,000 ms gives 0 days, then 1 hour. A
    // timestamp after now gives a negative count and falls through to Just now.
    if (ms / 86'400'000 >= 1) {
        return plural(ms / 86'400'000, QStringLiteral("day")) + QStringLiteral(" ago");
    }
    if (ms / 3'600'000 >= 1) {
        return plural(ms / 3'600'000, QStringLiteral("hour")) + QStringLiteral(" ago");
    }
    if (ms / 60'000 >= 1) {
        return plural(ms / 60'000, QStringLiteral("minute")) + QStringLiteral(" ago");
    }
    return QStringLiteral("Just now");
}

} // namespace selvarin::services
