/*
 * Checks that removeLeftoverPlaintext deletes, from the application's temporary folder, only those
 * folders named with the viewing or opening prefix that are old enough, and that it returns how
 * many it removed. Folders are backdated to simulate age. A fresh prefixed folder and an
 * unprefixed folder must both survive, and a second call must remove nothing.
 */
#include "services/files/LeftoverPlaintext.h"

#include "records/AppPaths.h"
#include "records/PrivateTemporaryFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace selvarin::services;
using selvarin::records::PrivateTemporaryFolder;

TEST(LeftoverPlaintext, RemovesOnlyOldFoldersOfDecryptedContent) {
    const fs::path temporary = selvarin::records::AppPaths::temporaryFolder().toStdString();
    // Writes the file first and only then backdates the folder, because creating the file would
    // otherwise reset the folder's modification time to now.
    const auto make = [&](const std::string& name, std::chrono::hours age) {
        const fs::path folder = temporary / name;
        fs::create_directories(folder);
        std::ofstream(folder / "secret.txt") << "plaintext";
        fs::last_write_time(folder, fs::file_time_type::clock::now() - age);
        return folder;
    };
    const fs::path oldView =
        make(std::string(PrivateTemporaryFolder::viewingPrefix) + "aaaaaa", std::chrono::hours(3));
    const fs::path oldOpen =
        make(std::string(PrivateTemporaryFolder::openingPrefix) + "bbbbbb", std::chrono::hours(2));
    const fs::path freshOpen =
        make(std::string(PrivateTemporaryFolder::openingPrefix) + "cccccc", std::chrono::hours(0));
    const fs::path unrelated = make("someone-else-dddddd", std::chrono::hours(5));

    // The two old prefixed folders are removed; the fresh one (age 0) and the unprefixed one (age
    // 5 hours) remain.
    EXPECT_EQ(removeLeftoverPlaintext(), 2);
    EXPECT_FALSE(fs::exists(oldView));
    EXPECT_FALSE(fs::exists(oldOpen));
    EXPECT_TRUE(fs::exists(freshOpen / "secret.txt")) << "another instance may still use it";
    EXPECT_TRUE(fs::exists(unrelated / "secret.txt"));
    // A second call finds nothing left to remove, so removal is not repeated on the survivors.
    EXPECT_EQ(removeLeftoverPlaintext(), 0);
    fs::remove_all(freshOpen);
    fs::remove_all(unrelated);
}
