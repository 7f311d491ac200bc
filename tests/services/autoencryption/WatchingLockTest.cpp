#include "services/autoencryption/WatchingLock.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using selvarin::services::WatchingLock;

// Two holders stand in for two processes: the lock belongs to an open file, not to a process, so
// a second holder in the same process is refused just as another process would be.
TEST(WatchingLock, OneHolderAtATimeAndNeverThroughALink) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("preferences.ini.watching"));
    WatchingLock first;
    WatchingLock second;
    ASSERT_TRUE(first.acquire(file));
    EXPECT_TRUE(first.held());
    EXPECT_TRUE(first.acquire(file)) << "held already";
    EXPECT_FALSE(second.acquire(file));
    EXPECT_FALSE(second.held());
    first.release();
    EXPECT_FALSE(first.held());
    EXPECT_TRUE(second.acquire(file));

    // A link planted at the lock's name is refused, and what it points at stays untouched.
    const QString target = dir.filePath(QStringLiteral("target"));
    const QString planted = dir.filePath(QStringLiteral("planted.watching"));
    ASSERT_TRUE(QFile::link(target, planted));
    WatchingLock third;
    EXPECT_FALSE(third.acquire(planted));
    EXPECT_FALSE(QFile::exists(target));
}
