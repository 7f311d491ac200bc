// The Windows folder-watching core against real folders (under Wine on the build machine).
#include "platform/FolderChangesWindows.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <set>

using namespace selvarin::platform;
using namespace selvarin::testing;
namespace fs = std::filesystem;
using Kind = FolderChanges::Event::Kind;

namespace {

// Events as they arrive on the watching thread, waited for with a generous limit: a loaded
// machine delays them, it does not lose them.
class Recorder {
public:
    FolderChanges::Handler handler() {
        return [this](const FolderChanges::Event& event) {
            const std::lock_guard lock(m_mutex);
            m_events.push_back(event);
            m_arrived.notify_all();
        };
    }

    // True once an event of kind for path has arrived.
    bool waitFor(Kind kind, const std::string& path) {
        std::unique_lock lock(m_mutex);
        return m_arrived.wait_for(lock, std::chrono::seconds(30), [&] {
            for (const auto& event : m_events) {
                if (event.kind == kind && event.path == path) {
                    return true;
                }
            }
            return false;
        });
    }

    [[nodiscard]] std::set<std::string> pathsOf(Kind kind) {
        const std::lock_guard lock(m_mutex);
        std::set<std::string> paths;
        for (const auto& event : m_events) {
            if (event.kind == kind) {
                paths.insert(event.path);
            }
        }
        return paths;
    }

    // Every event so far, for the message of a failed expectation.
    [[nodiscard]] std::string seen() {
        const std::lock_guard lock(m_mutex);
        std::string text;
        for (const auto& event : m_events) {
            text += std::to_string(static_cast<int>(event.kind)) + " " + event.path + " " +
                    event.message + "\n";
        }
        return text;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_arrived;
    std::vector<FolderChanges::Event> m_events;
};

std::string under(const TempDir& dir, const std::string& relative) {
    std::string path = dir.path().string() + "\\" + relative;
    for (char& c : path) {
        c = c == '/' ? '\\' : c;
    }
    return path;
}

} // namespace

TEST(FolderChangesWindows, NewFilesAtAnyDepthInNewFoldersAndMovedInAreReported) {
    TempDir outside;
    TempDir dir;
    writeFile(under(dir, "old.txt"), std::string("there before"));
    Recorder recorder;
    FolderChanges changes(dir.path().string(), recorder.handler());
    std::string error;
    ASSERT_TRUE(changes.start(error)) << error;

    // Made one level at a time, as a user would, each level appearing while watched. (Wine, unlike
    // Windows, watches no subfolder that was already there at the start.)
    for (const char* folder : {"a", "a/b", "a/b/c"}) {
        fs::create_directory(under(dir, folder));
    }
    writeFile(under(dir, "a/b/c/deep.txt"), std::string("deep"));
    EXPECT_TRUE(recorder.waitFor(Kind::Created, under(dir, "a/b/c/deep.txt"))) << recorder.seen();
    EXPECT_TRUE(recorder.waitFor(Kind::Changed, under(dir, "a/b/c/deep.txt"))) << recorder.seen();

    // A folder made after the start is watched like the rest.
    fs::create_directory(under(dir, "new"));
    writeFile(under(dir, "new/inside.txt"), std::string("inside"));
    EXPECT_TRUE(recorder.waitFor(Kind::Created, under(dir, "new/inside.txt")));

    // A file moved in is created here; a folder moved in makes no events for what it holds,
    // so its files are found by walking it.
    writeFile(outside.file("moved.txt"), std::string("moved"));
    fs::rename(outside.file("moved.txt"), under(dir, "moved.txt"));
    EXPECT_TRUE(recorder.waitFor(Kind::Created, under(dir, "moved.txt")));
    fs::create_directories(outside.file("folder/sub"));
    writeFile(outside.file("folder/sub/held.txt"), std::string("held"));
    fs::rename(outside.file("folder"), under(dir, "folder"));
    EXPECT_TRUE(recorder.waitFor(Kind::Found, under(dir, "folder\\sub\\held.txt")));

    changes.stop();
    EXPECT_EQ(recorder.pathsOf(Kind::Created).count(under(dir, "new")), 0u)
        << "a folder is no file";
    for (const Kind kind : {Kind::Created, Kind::Found}) {
        EXPECT_EQ(recorder.pathsOf(kind).count(under(dir, "old.txt")), 0u)
            << "only what appears after the start is reported";
    }
    EXPECT_TRUE(recorder.pathsOf(Kind::Failed).empty());
}

TEST(FolderChangesWindows, LostEventsBringAWalkOfTheWholeTree) {
    TempDir dir;
    Recorder recorder;
    // Room for barely one event, so a burst overflows it.
    FolderChanges changes(dir.path().string(), recorder.handler(), 64);
    std::string error;
    ASSERT_TRUE(changes.start(error)) << error;
    std::set<std::string> made;
    for (int i = 0; i < 40; ++i) {
        const std::string path = under(dir, "file-with-a-long-name-" + std::to_string(i));
        writeFile(path, std::string("x"));
        made.insert(path);
    }
    const std::string last = under(dir, "file-with-a-long-name-39");
    ASSERT_TRUE(recorder.waitFor(Kind::Overflow, dir.path().string())) << recorder.seen();
    ASSERT_TRUE(recorder.waitFor(Kind::Found, last) || recorder.waitFor(Kind::Created, last));
    changes.stop();
    // Every file is reported one way or the other, although events were dropped.
    std::set<std::string> reported = recorder.pathsOf(Kind::Found);
    const auto created = recorder.pathsOf(Kind::Created);
    reported.insert(created.begin(), created.end());
    for (const auto& path : made) {
        EXPECT_EQ(reported.count(path), 1u) << path;
    }
}

TEST(FolderChangesWindows, ARootThatIsNoFolderIsRefused) {
    TempDir dir;
    writeFile(dir.file("file"), std::string("x"));
    for (const std::string& root : {dir.file("file"), dir.file("missing")}) {
        Recorder recorder;
        FolderChanges changes(root, recorder.handler());
        std::string error;
        EXPECT_FALSE(changes.start(error)) << root;
        EXPECT_NE(error.find("Cannot watch folder"), std::string::npos) << error;
    }
}
