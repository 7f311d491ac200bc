#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <map>
#include <optional>
#include <vector>

namespace selvarin::services {

// What the manual encrypt and decrypt flows did to one file on one day.
struct ActivityLogEntry {
    QStringList actions; // in the order they were added; repeats kept
    QString fileName;
    QString filePath;
    QDateTime timestamp; // of the latest action
    std::optional<std::map<QString, QString>> actionDetails;
    std::optional<QString> encryptionFormat;
    std::optional<QString> encryptionMode;

    // Keys in order: actions, fileName, filePath, timestamp, actionDetails, encryptionFormat,
    // encryptionMode.
    [[nodiscard]] QString toJson() const;
};

// The manual-operations log: in memory only, newest-created first, at most 100 entries, kept
// across logouts for the life of the process (the application root keeps the one log and hands
// it to the screens and flows).
class ActivityLog final {
public:
    static constexpr int capacity = 100;

    // One entry per file and calendar day: a second action on the same file the same day joins
    // its entry in place; otherwise a new entry goes to the front.
    void add(const QString& action, const QString& filePath,
             std::optional<QString> encryptionFormat = std::nullopt,
             std::optional<QString> encryptionMode = std::nullopt,
             const QDateTime& now = QDateTime::currentDateTime());
    // A copy: later changes do not show in it.
    [[nodiscard]] std::vector<ActivityLogEntry> entries() const { return m_entries; }
    void clear();

    // "Just now", "1 minute ago", "2 hours ago", "3 days ago".
    [[nodiscard]] static QString relativeTime(const QDateTime& timestamp,
                                              const QDateTime& now = QDateTime::currentDateTime());

private:
    std::vector<ActivityLogEntry> m_entries;
};

} // namespace selvarin::services
