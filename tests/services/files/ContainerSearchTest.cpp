/*
 * Checks that ContainerSearch::find walks a folder tree and returns the files whose names end in
 * .encrypted, matched without regard to case, each path built under the folder as given. The first
 * test plants directory links, a link back to the root and a file link to show which links are
 * followed and that a cycle ends the walk. The second drives the optional Reports callbacks: a
 * count every hundred entries, and a message for a folder that cannot be listed.
 */
#include "services/files/ContainerSearch.h"

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace selvarin::testing;
using selvarin::services::ContainerSearch;
namespace fs = std::filesystem;

TEST(ContainerSearch, FindsContainersAtAnyDepthThroughLinksAndEndsOnCycles) {
    TempDir dir;
    const fs::path root = dir.path() / "root";
    fs::create_directories(root / "b" / "deep");
    fs::create_directories(dir.path() / "elsewhere");
    writeFile((root / "a.txt.encrypted").string(), "x");
    writeFile((root / "b" / "deep" / "c.ENCRYPTED").string(), "x");
    writeFile((root / "b" / "plain.txt").string(), "x");
    writeFile((root / "b" / "x.encrypted.txt").string(), "x");
    // Neither this folder nor x.encrypted.txt is expected, so only files whose name ends with the
    // suffix count.
    fs::create_directories(root / "folder.encrypted");
    writeFile((dir.path() / "elsewhere" / "e.encrypted").string(), "x");
    fs::create_directory_symlink(dir.path() / "elsewhere", root / "link");
    // This link from b back to root makes a cycle, yet no path through loop appears in the result.
    fs::create_directory_symlink(root, root / "b" / "loop");
    fs::create_symlink(root / "a.txt.encrypted", root / "z.encrypted");

    const QString folder = QString::fromStdString(root.string());
    const QStringList found = ContainerSearch::find(folder);
    EXPECT_EQ(found, (QStringList{folder + "/a.txt.encrypted", folder + "/b/deep/c.ENCRYPTED",
                                  folder + "/link/e.encrypted", folder + "/z.encrypted"}))
        << "a folder reached again through a link is not listed twice";
    EXPECT_EQ(ContainerSearch::find(folder + "/"), found) << "a trailing separator adds none";
}

TEST(ContainerSearch, CountsEntriesAndReportsFoldersItCannotList) {
    TempDir dir;
    const fs::path root = dir.path() / "many";
    fs::create_directories(root / "sub");
    for (int i = 0; i < 150; ++i) {
        writeFile(
            (root / "sub" / ("f" + std::to_string(1000 + i) + (i % 3 == 0 ? ".encrypted" : ".txt")))
                .string(),
            "x");
    }
    QList<std::pair<int, int>> counts;
    QStringList failures;
    ContainerSearch::Reports reports;
    reports.everyHundred = [&](int entries, int found) { counts.append({entries, found}); };
    reports.folderFailed = [&](const QString& error) { failures << error; };
    const QStringList found = ContainerSearch::find(QString::fromStdString(root.string()), reports);
    EXPECT_EQ(found.size(), 50);
    // The folder "sub" is the first entry; the 100th entry is the 99th file, f1098.
    ASSERT_EQ(counts.size(), 1);
    // Among f1000 to f1098, i divisible by three gives i = 0, 3, …, 96, so 33 containers; 151
    // entries in all allow only one report.
    EXPECT_EQ(counts[0], (std::pair<int, int>{100, 33}));
    EXPECT_TRUE(failures.isEmpty());

    // A missing folder yields an empty list and one folderFailed call.
    const QStringList none =
        ContainerSearch::find(QString::fromStdString(dir.file("missing")), reports);
    EXPECT_TRUE(none.isEmpty());
    ASSERT_EQ(failures.size(), 1);
    EXPECT_TRUE(failures[0].startsWith("FileSystemException: Cannot list folder: "))
        << failures[0].toStdString();
}
