/*
 * Tests FolderTree::filesUnder on a tree that mixes plain files, directory and file symlinks, a
 * link back to the root, a broken link and an excluded subtree. The walk must follow the outside
 * link, stop at the loop, list the file link under its own name, skip the broken link and the
 * excluded folder, and throw FileSystemError for a missing root.
 */
#include "services/hidden/FolderTree.h"
#include "engine/base/EngineError.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace selvarin::testing;
using selvarin::services::FolderTree;
namespace fs = std::filesystem;

namespace {

QString text(const fs::path& path) {
    return QString::fromStdString(path.string());
}

} // namespace

TEST(FolderTree, FollowsLinksButNeverAroundALoopAndLeavesTheExcludedFolderOut) {
    TempDir dir;
    const fs::path root = dir.path() / "root";
    const fs::path elsewhere = dir.path() / "elsewhere";
    fs::create_directories(root / "b" / "c");
    fs::create_directories(root / "kept out" / "deeper");
    fs::create_directories(elsewhere);
    writeFile((root / "a.txt").string(), std::string("a"));
    writeFile((root / "b" / "c" / "deep.txt").string(), std::string("deep"));
    writeFile((root / "kept out" / "deeper" / "secret.hidden").string(), std::string("s"));
    writeFile((elsewhere / "linked.txt").string(), std::string("l"));
    // d link points outside the root, so its file is listed under the link's path rather than the
    // target's; loop points back at root and must not be entered; e broken points at nothing.
    fs::create_directory_symlink(elsewhere, root / "d link");
    fs::create_directory_symlink(root, root / "b" / "loop");
    fs::create_symlink(dir.path() / "nowhere", root / "e broken");
    fs::create_symlink(root / "a.txt", root / "f file link");

    const QStringList files = FolderTree::filesUnder(text(root), text(root / "kept out"));
    // The comparison is exact and includes order, so it fixes both which paths appear and the
    // order in which they are listed.
    EXPECT_EQ(files,
              (QStringList{text(root / "a.txt"), text(root / "b" / "c" / "deep.txt"),
                           text(root / "d link" / "linked.txt"), text(root / "f file link")}));

    // When the root is the excluded folder itself, the result is empty; with no exclusion, the
    // single file inside that folder is found.
    EXPECT_EQ(FolderTree::filesUnder(text(root / "kept out"), text(root / "kept out")),
              QStringList{})
        << "a folder inside the excluded one yields nothing";
    EXPECT_EQ(FolderTree::filesUnder(text(root / "kept out")).size(), 1);
    EXPECT_THROW((void)FolderTree::filesUnder(text(dir.path() / "missing")),
                 selvarin::engine::FileSystemError);
}
