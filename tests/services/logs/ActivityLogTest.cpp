/*
 * Tests ActivityLog, which keeps one entry per file path and calendar day. A later action on the
 * same path and day is appended to the existing entry, which stays in its position and takes the
 * later timestamp; otherwise a new entry goes to the front. The log keeps only the newest 100
 * entries. The tests also check the exact JSON form and the relative-time wording.
 */
#include "services/logs/ActivityLog.h"

#include <gtest/gtest.h>

using selvarin::services::ActivityLog;

namespace {
// The fixed reference moment; the relative-time cases measure from it.
const QDateTime morning(QDate(2026, 3, 7), QTime(9, 0));
}

TEST(ActivityLog, OneEntryPerFileAndDayMergedInPlace) {
    ActivityLog log;
    // a.txt twice on one day merges into one entry; a.txt.encrypted and A.txt are different paths;
    // the add one minute after midnight starts a new day, giving 4 entries, newest first.
    log.add("Encrypted", "/home/u/a.txt", "New Format (Binary)", "GCM/CTR", morning);
    log.add("Hidden", "/home/u/a.txt.encrypted", std::nullopt, std::nullopt, morning.addSecs(60));
    log.add("Original Deleted", "/home/u/a.txt", std::nullopt, std::nullopt, morning.addSecs(120));
    log.add("Encrypted", "/home/u/A.txt", std::nullopt, std::nullopt, morning.addSecs(130));
    log.add("Encrypted", "/home/u/a.txt", std::nullopt, std::nullopt,
            QDateTime(QDate(2026, 3, 8), QTime(0, 1)));

    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 4u);
    EXPECT_EQ(entries[0].actions, QStringList{"Encrypted"}) << "after midnight: a new entry";
    EXPECT_EQ(entries[1].filePath, "/home/u/A.txt") << "letter case counts";
    EXPECT_EQ(entries[2].filePath, "/home/u/a.txt.encrypted");
    const auto& merged = entries[3];
    EXPECT_EQ(merged.actions, (QStringList{"Encrypted", "Original Deleted"}))
        << "merged in place, not moved to the front";
    EXPECT_EQ(merged.fileName, "a.txt");
    // The merged entry takes the later timestamp but keeps the format and mode labels from the
    // first add, because the later add passes nullopt.
    EXPECT_EQ(merged.timestamp, morning.addSecs(120));
    EXPECT_EQ(merged.encryptionFormat, "New Format (Binary)") << "labels kept when none are given";
    EXPECT_EQ(merged.encryptionMode, "GCM/CTR");
    // The merged entry has an empty actionDetails object, while a single-action entry serializes
    // actionDetails and the labels as null.
    EXPECT_TRUE(merged.actionDetails.has_value() && merged.actionDetails->empty());
    const QString expectedJson =
        "{\"actions\":[\"Encrypted\",\"Original Deleted\"],\"fileName\":\"a.txt\","
        "\"filePath\":\"/home/u/a.txt\",\"timestamp\":\"2026-03-07T09:02:00.000\","
        "\"actionDetails\":{},\"encryptionFormat\":\"New Format (Binary)\","
        "\"encryptionMode\":\"GCM/CTR\"}";
    EXPECT_EQ(merged.toJson(), expectedJson);
    EXPECT_TRUE(entries[2].toJson().contains("\"actionDetails\":null,\"encryptionFormat\":null"));

    // entries() returns a copy, so clearing the log leaves it intact.
    auto copy = log.entries();
    log.clear();
    EXPECT_TRUE(log.entries().empty());
    EXPECT_EQ(copy.size(), 4u) << "a copy does not follow the log";
}

TEST(ActivityLog, KeepsTheNewestHundredEntries) {
    ActivityLog log;
    // 101 distinct paths push out /f0; adding /f50 again on the same day merges in place, so the
    // count stays 100 and /f100 remains at the front.
    for (int i = 0; i < 101; ++i) {
        log.add("Encrypted", QStringLiteral("/f%1").arg(i), std::nullopt, std::nullopt, morning);
    }
    log.add("Decrypted", "/f50", std::nullopt, std::nullopt, morning);
    const auto entries = log.entries();
    ASSERT_EQ(entries.size(), 100u);
    EXPECT_EQ(entries.front().filePath, "/f100");
    EXPECT_EQ(entries.back().filePath, "/f1") << "the oldest-created one dropped off";
}

TEST(ActivityLog, RelativeTimes) {
    const struct {
        qint64 secondsAgo;
        const char* text;
    } cases[] = {
        {-30, "Just now"},       {59, "Just now"},         {60, "1 minute ago"},
        {90 * 60, "1 hour ago"}, {47 * 3600, "1 day ago"}, {48 * 3600, "2 days ago"},
        {150, "2 minutes ago"},
    };
    // A negative age (a future time) and anything under 60 s give "Just now"; larger ages round
    // down, so 90 minutes is "1 hour ago", 47 hours is "1 day ago" and 150 s is "2 minutes ago".
    for (const auto& c : cases) {
        EXPECT_EQ(ActivityLog::relativeTime(morning.addSecs(-c.secondsAgo), morning), c.text)
            << c.secondsAgo;
    }
}
