// A file is known by what it is, not by its name: the deletions that follow an encryption must
// leave alone a file that took the name meanwhile, even one with the same size and times.
#include "engine/files/FileIdentity.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>

using namespace selvarin::engine;
using namespace selvarin::testing;
namespace fs = std::filesystem;

namespace {

// One change made to the file after its identity was taken: a label, the change itself and whether
// removeIfUnchanged must still delete the file afterwards.
struct Change {
    const char* what;
    std::function<void(const std::string& path, const TempDir& dir)> apply;
    bool removed;
};

// Gives to its last-write time the value of from's, so that size and time alone cannot tell the
// files apart.
void copyTimes(const std::string& from, const std::string& to) {
    fs::last_write_time(to, fs::last_write_time(from));
}

} // namespace

TEST(FileIdentity, RemovesOnlyTheFileThatWasRead) {
    const std::vector<Change> changes = {
        {"untouched", [](const std::string&, const TempDir&) {}, true},
        {"appended to", [](const std::string& p, const TempDir&) { writeFile(p, "longer text"); },
         false},
        {"replaced by a copy with the same size and time",
         [](const std::string& p, const TempDir& dir) {
             const std::string other = dir.file("other");
             // Same 10-byte text as the original, so only the file object differs once it takes
             // the name.
             writeFile(other, "plain text");
             copyTimes(p, other);
             fs::rename(other, p);
         },
         false},
        {"removed", [](const std::string& p, const TempDir&) { fs::remove(p); }, false},
        {"replaced by a link to itself",
         [](const std::string& p, const TempDir& dir) {
             // The original moves away and a link to it takes its name; the same data is still
             // reachable through the link, yet the name no longer holds the file that was read, so
             // nothing is removed.
             fs::rename(p, dir.file("moved"));
             fs::create_symlink(dir.file("moved"), p);
         },
         false},
        {"made read-only", [](const std::string& p, const TempDir&) { ::chmod(p.c_str(), 0400); },
         false},
    };
    for (const auto& change : changes) {
        SCOPED_TRACE(change.what);
        TempDir dir;
        const std::string path = dir.file("plain text");
        writeFile(path, "plain text");
        // The identity is taken before the change, as it would be after reading the file.
        const auto identity = FileIdentity::ofPath(path);
        ASSERT_TRUE(identity.has_value());
        change.apply(path, dir);
        EXPECT_EQ(removeIfUnchanged(path, *identity), change.removed);
        // symlink_status does not follow links, so a link left at the name counts as present; the
        // name must remain unless the file was removed, either by the function or by the case
        // itself.
        EXPECT_EQ(fs::exists(fs::symlink_status(path)),
                  !change.removed && change.what != std::string("removed"));
    }
}

TEST(FileIdentity, NamesThatHoldNothing) {
    TempDir dir;
    EXPECT_FALSE(FileIdentity::ofPath(dir.file("missing")).has_value());
    // A path below a missing folder also yields no identity instead of an error.
    EXPECT_FALSE(FileIdentity::ofPath(dir.file("missing/below")).has_value());
    const std::string path = dir.file("file");
    writeFile(path, "x");
    const auto before = FileIdentity::ofPath(path);
    fs::rename(path, dir.file("renamed"));
    const auto after = FileIdentity::ofPath(dir.file("renamed"));
    ASSERT_TRUE(before && after);
    // The identity follows the file object across a rename, so a file is recognised under a new
    // name.
    EXPECT_TRUE(before->sameObject(*after));
}
