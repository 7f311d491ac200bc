// The lock that processes of one user share through a file, with real handles and, where it
// matters, a real second process that holds the lock and dies.
#include "engine/files/FileLock.h"
#include "engine/base/EngineError.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <thread>

#ifdef _WIN32
#include "support/ChildTestWindows.h"
#else
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>
#endif

using selvarin::engine::FileLock;
using selvarin::engine::FileSystemError;
using selvarin::testing::TempDir;
using selvarin::testing::waitForFile;
using Mode = FileLock::Mode;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Whether a lock of the mode can be had at once, through a handle of its own.
bool lockableNow(const std::string& path, Mode mode) {
    try {
        const FileLock lock(path, mode, 0ms);
        return true;
    } catch (const FileSystemError&) {
        return false;
    }
}

constexpr const char* holderVariable = "SELVARIN_TEST_LOCK_HOLDER";

} // namespace

TEST(FileLock, AnExclusiveLockKeepsEveryOtherOutUntilItIsReleased) {
    const TempDir dir;
    const std::string path = dir.file("lock");
    std::optional<FileLock> writer(std::in_place, path, Mode::exclusive, 0ms);
    EXPECT_FALSE(lockableNow(path, Mode::shared));
    EXPECT_FALSE(lockableNow(path, Mode::exclusive));
    writer.reset();
    EXPECT_TRUE(lockableNow(path, Mode::shared));
    EXPECT_TRUE(lockableNow(path, Mode::exclusive));
}

TEST(FileLock, SharedLocksCoexistAndKeepAWriterOut) {
    const TempDir dir;
    const std::string path = dir.file("lock");
    std::optional<FileLock> first(std::in_place, path, Mode::shared, 0ms);
    std::optional<FileLock> second(std::in_place, path, Mode::shared, 0ms);
    EXPECT_FALSE(lockableNow(path, Mode::exclusive));
    first.reset();
    EXPECT_FALSE(lockableNow(path, Mode::exclusive)) << "one reader still holds it";
    second.reset();
    EXPECT_TRUE(lockableNow(path, Mode::exclusive));
}

TEST(FileLock, TheWaitIsBoundedAndTheFailureNamesTheLockFile) {
    const TempDir dir;
    const std::string path = dir.file("lock");
    const FileLock holder(path, Mode::exclusive, 0ms);
    const FileLock::Texts texts{"Cannot open the test lock", "Cannot lock the test",
                                "The test is held elsewhere"};
    const auto started = std::chrono::steady_clock::now();
    try {
        const FileLock waiter(path, Mode::shared, 150ms, texts);
        FAIL() << "a second lock was granted";
    } catch (const FileSystemError& error) {
        EXPECT_EQ(error.path(), path);
        EXPECT_EQ(error.message(), "The test is held elsewhere; gave up after 150 ms");
    }
    EXPECT_GE(std::chrono::steady_clock::now() - started, 150ms) << "gave up before the wait";
}

TEST(FileLock, AHolderThatLetsGoWithinTheWaitIsWaitedFor) {
    const TempDir dir;
    const std::string path = dir.file("lock");
    std::optional<FileLock> holder(std::in_place, path, Mode::exclusive, 0ms);
    std::thread releaser([&holder] {
        std::this_thread::sleep_for(50ms);
        holder.reset();
    });
    EXPECT_NO_THROW({ const FileLock lock(path, Mode::exclusive, 30s); });
    releaser.join();
}

TEST(FileLock, ALockFileThatCannotBeOpenedIsAnErrorNamingIt) {
    const TempDir dir;
    const std::string path = (dir.path() / "missing folder" / "lock").string();
    try {
        const FileLock lock(path, Mode::exclusive, 0ms, {"Cannot open the test lock", "", ""});
        FAIL() << "a lock in a missing folder";
    } catch (const FileSystemError& error) {
        EXPECT_EQ(error.path(), path);
        EXPECT_EQ(error.message().rfind("Cannot open the test lock", 0), 0u) << error.message();
    }
}

#ifndef _WIN32
// (Wine makes no reparse points, so the Windows refusal cannot be shown here.)
TEST(FileLock, ALinkAtTheLocksNameIsNeverFollowed) {
    const TempDir dir;
    const std::string target = dir.file("target");
    fs::create_symlink(target, dir.file("lock"));
    EXPECT_THROW({ const FileLock lock(dir.file("lock"), Mode::exclusive, 0ms); }, FileSystemError);
    EXPECT_FALSE(fs::exists(target)) << "the link was followed";
}
#endif

#ifdef _WIN32
// Run only as the child of the next test: takes the lock, says so and waits to be killed.
TEST(FileLockHolder, DISABLED_HoldsTheLockUntilKilled) {
    const char* path = std::getenv(holderVariable);
    ASSERT_NE(path, nullptr);
    const FileLock lock(path, Mode::exclusive, 0ms);
    selvarin::testing::writeFile(std::string(path) + ".held", std::string("held"));
    std::this_thread::sleep_for(60s);
}
#endif

TEST(FileLock, AKilledHoldersLockIsReleasedByTheSystem) {
    const TempDir dir;
    const std::string path = dir.file("lock");
#ifdef _WIN32
    selvarin::testing::ChildTest holder("FileLockHolder.DISABLED_HoldsTheLockUntilKilled",
                                        holderVariable, path);
    ASSERT_TRUE(waitForFile(fs::u8path(path + ".held"))) << "the holder never took the lock";
    EXPECT_FALSE(lockableNow(path, Mode::shared)) << "not held across processes";
    holder.kill();
#else
    const pid_t holder = ::fork();
    if (holder == 0) {
        try {
            const FileLock lock(path, Mode::exclusive, 0ms);
            selvarin::testing::writeFile(path + ".held", std::string("held"));
            ::pause();
        } catch (...) {
        }
        ::_exit(1); // never back into the test runner
    }
    const bool held = waitForFile(fs::u8path(path + ".held"));
    const bool heldAcross = held && !lockableNow(path, Mode::shared);
    ::kill(holder, SIGKILL); // before any assertion, so that no holder is left behind
    ::waitpid(holder, nullptr, 0);
    ASSERT_TRUE(held) << "the holder never took the lock";
    EXPECT_TRUE(heldAcross) << "not held across processes";
#endif
    // The system may take a moment to release a dead holder's lock: a bounded wait covers it.
    EXPECT_NO_THROW({ const FileLock lock(path, Mode::exclusive, 10s); });
}
