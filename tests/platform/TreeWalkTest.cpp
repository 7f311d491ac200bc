/*
 * Tests walkTree on a tree that holds a folder link, a file link, a link cycle, a FIFO and a
 * linked root, once under each LinkPolicy. The walk helper records only files, other entries and
 * failed folders; folders that are listed are not recorded. Lists are compared in order, so the
 * expectations depend on the order in which walkTree reports entries.
 */
#include "platform/TreeWalk.h"
#include "support/TestFiles.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>

using namespace selvarin::testing;
using namespace selvarin::platform;
namespace fs = std::filesystem;

namespace {

struct Seen {
    QStringList files;  // regular files, links to them included where followed
    QStringList others; // links not followed, FIFOs
    QStringList failed; // folders that could not be listed
};

Seen walk(const fs::path& root, LinkPolicy links) {
    Seen seen;
    TreeVisitor visitor;
    // Entries that are neither File nor Other are ignored, such as folders.
    visitor.entry = [&](const TreeEntry& entry) {
        if (entry.status.kind == EntryKind::File) {
            seen.files.push_back(entry.path);
        } else if (entry.status.kind == EntryKind::Other) {
            seen.others.push_back(entry.path);
        }
    };
    visitor.folderFailed = [&](const QString& folder, std::error_code) {
        seen.failed.push_back(folder);
    };
    walkTree(QString::fromStdString(root.string()), links, visitor);
    return seen;
}

QString text(const fs::path& path) {
    return QString::fromStdString(path.string());
}

} // namespace

TEST(TreeWalk, EachLinkPolicyKeepsItsCallersBehaviourAndLinkCyclesEnd) {
    TempDir dir;
    const fs::path real = dir.path() / "real";
    const fs::path elsewhere = dir.path() / "elsewhere";
    fs::create_directories(real / "sub");
    fs::create_directories(elsewhere);
    writeFile((real / "a.txt").string(), std::string("a"));
    writeFile((real / "sub" / "b.txt").string(), std::string("b"));
    writeFile((elsewhere / "out.txt").string(), std::string("o"));
    fs::create_directory_symlink(elsewhere, real / "dirlink");
    // This link points back up to `real` and forms a cycle. Under Follow the expected lists have
    // no path through `loop`, so the walk must stop at the cycle.
    fs::create_directory_symlink(real, real / "sub" / "loop");
    fs::create_symlink(real / "a.txt", real / "filelink");
    ASSERT_EQ(::mkfifo((real / "pipe").c_str(), 0600), 0);
    // The root itself is followed under both policies; its entries keep the name given.
    const fs::path root = dir.path() / "root link";
    fs::create_directory_symlink(real, root);

    // Under Follow, out.txt is reached through dirlink, and filelink counts as a file.
    const Seen followed = walk(root, LinkPolicy::Follow);
    EXPECT_EQ(followed.files, (QStringList{text(root / "a.txt"), text(root / "dirlink" / "out.txt"),
                                           text(root / "filelink"), text(root / "sub" / "b.txt")}));
    EXPECT_EQ(followed.others, QStringList{text(root / "pipe")});

    // Under Never, every link is reported as Other and nothing behind it is visited.
    const Seen never = walk(root, LinkPolicy::Never);
    EXPECT_EQ(never.files, (QStringList{text(root / "a.txt"), text(root / "sub" / "b.txt")}));
    EXPECT_EQ(never.others, (QStringList{text(root / "dirlink"), text(root / "filelink"),
                                         text(root / "pipe"), text(root / "sub" / "loop")}));
    EXPECT_TRUE(never.failed.isEmpty());

    // A missing root cannot be listed, so it is reported once through folderFailed.
    EXPECT_EQ(walk(dir.path() / "missing", LinkPolicy::Never).failed,
              QStringList{text(dir.path() / "missing")});
}
