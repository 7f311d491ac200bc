/*
 * Checks that PrivateTemporaryFolder, for each of its prefixes, makes a new folder directly inside
 * AppPaths' temporary folder, named with the prefix, owned by the effective user with mode 0700,
 * and deletes it with its contents on destruction without following links inside. A folder marked
 * with keep outlives its object until the static remove deletes it. A second test points TMPDIR at
 * a regular file and expects a FileSystemError whose text names that path.
 */
#include "records/PrivateTemporaryFolder.h"

#include "engine/base/EngineError.h"
#include "records/AppPaths.h"
#include "support/TestFiles.h"

#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/stat.h>

using namespace selvarin::testing;
using selvarin::records::PrivateTemporaryFolder;
namespace fs = std::filesystem;

namespace {

// QFile::encodeName gives the bytes the file system uses, so paths with non-ASCII characters
// compare equal to what lstat and std::filesystem see.
fs::path pathOf(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

} // namespace

TEST(PrivateTemporaryFolder, IsNewPrivateAndGoesWithItsContentUnlessKept) {
    const fs::path temporary = pathOf(selvarin::records::AppPaths::temporaryFolder());
    for (const auto prefix : PrivateTemporaryFolder::prefixes) {
        SCOPED_TRACE(std::string(prefix));
        TempDir outside;
        writeFile(outside.file("target.txt"), std::string("not ours"));
        fs::path made;
        fs::path other;
        {
            const PrivateTemporaryFolder folder(prefix);
            const PrivateTemporaryFolder second(prefix);
            made = pathOf(folder.path());
            other = pathOf(second.path());
            EXPECT_NE(made, other) << "each one is new";
            EXPECT_EQ(made.parent_path(), temporary);
            EXPECT_TRUE(made.filename().string().starts_with(prefix));
            struct stat info {};
            // lstat instead of stat, so a symbolic link put in place of the folder would not pass
            // as a directory.
            ASSERT_EQ(::lstat(made.c_str(), &info), 0);
            EXPECT_TRUE(S_ISDIR(info.st_mode));
            EXPECT_EQ(info.st_mode & 07777, 0700u);
            EXPECT_EQ(info.st_uid, ::geteuid());
            std::ofstream(made / "plain.txt") << "plaintext";
            // A link to a folder outside; deleting the folder must remove the link itself, not
            // what it points to.
            fs::create_directory_symlink(outside.path(), made / "link");
        }
        EXPECT_FALSE(fs::exists(made));
        EXPECT_FALSE(fs::exists(other));
        // 8 is the length of "not ours", so the target file kept all its content.
        EXPECT_EQ(readFile(outside.file("target.txt")).size(), 8u)
            << "a link inside is not followed";
    }

    fs::path kept;
    {
        PrivateTemporaryFolder folder(PrivateTemporaryFolder::openingPrefix);
        // keep makes destruction leave the folder in place; the folder is then deleted by the
        // static remove below.
        folder.keep();
        kept = pathOf(folder.path());
    }
    ASSERT_TRUE(fs::is_directory(kept));
    EXPECT_TRUE(PrivateTemporaryFolder::remove(QString::fromStdString(kept.string())));
    EXPECT_FALSE(fs::exists(kept));
    EXPECT_TRUE(PrivateTemporaryFolder::remove(QString::fromStdString(kept.string())))
        << "a folder that is gone is no failure";
}

TEST(PrivateTemporaryFolder, ATemporaryFolderThatCannotHoldOneIsAnErrorNamingIt) {
    // Saved so the variable can be put back once the construction has been tried.
    const QByteArray before = qgetenv("TMPDIR");
    TempDir dir;
    const std::string notAFolder = dir.file("not-a-folder");
    writeFile(notAFolder, std::string("a file where the temporary folder should be"));
    qputenv("TMPDIR", QByteArray::fromStdString(notAFolder));
    std::optional<std::string> failure;
    try {
        // Construction must throw here; no folder object ever exists.
        const PrivateTemporaryFolder folder(PrivateTemporaryFolder::viewingPrefix);
    } catch (const selvarin::engine::FileSystemError& error) {
        failure = error.text();
    }
    // Restored before any ASSERT, so an early return cannot leave TMPDIR pointing at a file for
    // later tests.
    qputenv("TMPDIR", before);
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->find("Cannot create a temporary folder"), std::string::npos) << *failure;
    EXPECT_NE(failure->find(notAFolder), std::string::npos) << *failure;
}
