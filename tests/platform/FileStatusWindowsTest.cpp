// File keys and folder listings on Windows, on real files in a temporary folder (under Wine on
// the build machine).
#include "platform/FileStatusWindows.h"
#include "engine/windows/WindowsHandle.h"
#include "engine/windows/WindowsPath.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace selvarin::platform;
using selvarin::engine::widePath;
using selvarin::engine::WindowsHandle;
using selvarin::testing::runsUnderWine;
using selvarin::testing::TempDir;

namespace {

// Through the wide calls: the test support's narrow writes would take a UTF-8 name for one in
// the ANSI code page.
void writeFile(const std::string& path, const std::string& text) {
    const WindowsHandle file(::CreateFileW(widePath(path).c_str(), GENERIC_WRITE, 0, nullptr,
                                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(file.valid()) << path << ": " << ::GetLastError();
    DWORD written = 0;
    ASSERT_TRUE(
        ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr));
}

std::string inside(const TempDir& dir, const std::string& name) {
    return dir.path().string() + "\\" + name;
}

bool sameKey(const FileStatusWindows& a, const FileStatusWindows& b) {
    return a.volume == b.volume && a.index == b.index && a.createdNs == b.createdNs;
}

} // namespace

TEST(FileStatusWindows, AKeyStaysWithTheFileAndNotWithItsName) {
    TempDir dir;
    const std::string first = inside(dir, "erste \xc3\xa4.txt");
    const std::string moved = inside(dir, "moved.txt");
    writeFile(first, "one");
    const auto before = fileStatusWindows(first, false);
    ASSERT_TRUE(before);
    EXPECT_EQ(before->kind, FileStatusWindows::Kind::File);
    EXPECT_FALSE(before->isLink);
    EXPECT_NE(before->index, 0u);

    ASSERT_TRUE(::MoveFileExW(widePath(first).c_str(), widePath(moved).c_str(), 0));
    writeFile(moved, "written again in place");
    const auto after = fileStatusWindows(moved, true);
    ASSERT_TRUE(after);
    EXPECT_EQ(before->volume, after->volume);
    EXPECT_EQ(before->index, after->index) << "a rename and a write keep the file";
    // Wine has no creation time to give and shows the Unix change time in its place.
    if (!runsUnderWine()) {
        EXPECT_EQ(before->createdNs, after->createdNs);
    }

    // A new file under the old name is another file.
    writeFile(first, "two");
    const auto other = fileStatusWindows(first, false);
    ASSERT_TRUE(other);
    EXPECT_FALSE(sameKey(*before, *other));

    const auto folder = fileStatusWindows(dir.path().string(), true);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->kind, FileStatusWindows::Kind::Folder);
    EXPECT_FALSE(fileStatusWindows(inside(dir, "missing.txt"), true));
}

TEST(FileStatusWindows, AFileHeldWithoutSharingStillHasItsKey) {
    // Working files are held without sharing for as long as they live; a watcher still has to
    // tell them apart.
    TempDir dir;
    const std::string path = inside(dir, "held.bin");
    const WindowsHandle held(::CreateFileW(widePath(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0,
                                           nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(held.valid()) << ::GetLastError();
    const auto status = fileStatusWindows(path, false);
    ASSERT_TRUE(status);
    EXPECT_EQ(status->kind, FileStatusWindows::Kind::File);
}

TEST(FileStatusWindows, ListsAFolderOrSaysWhyNot) {
    TempDir dir;
    writeFile(inside(dir, "b.txt"), "b");
    writeFile(inside(dir, "\xe6\x97\xa5\xe6\x9c\xac.txt"), "c");
    ASSERT_TRUE(::CreateDirectoryW(widePath(inside(dir, "a folder")).c_str(), nullptr));

    std::vector<std::string> names;
    std::error_code failure;
    ASSERT_TRUE(listFolderWindows(dir.path().string(), true, names, failure)) << failure.message();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names,
              (std::vector<std::string>{"a folder", "b.txt", "\xe6\x97\xa5\xe6\x9c\xac.txt"}));

    names.clear();
    EXPECT_FALSE(listFolderWindows(inside(dir, "missing"), false, names, failure));
    EXPECT_TRUE(failure);
    failure.clear();
    EXPECT_FALSE(listFolderWindows(inside(dir, "b.txt"), true, names, failure)) << "a file";
    EXPECT_TRUE(failure);
    EXPECT_TRUE(names.empty());
}
