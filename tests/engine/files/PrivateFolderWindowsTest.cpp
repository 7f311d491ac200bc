// The private temporary folder against the real file system and its access lists (under Wine on
// the build machine).
#include "engine/files/PrivateFolderWindows.h"
#include "engine/base/EngineError.h"
#include "engine/windows/WindowsPath.h"
#include "engine/windows/WindowsUser.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>

#include <filesystem>
#include <vector>

using selvarin::engine::plainWidePath;
using selvarin::engine::PrivateFolder;
using selvarin::testing::runsUnderWine;
using selvarin::testing::writeFile;
namespace fs = std::filesystem;

namespace {

// Every folder made here starts with this name, and the first test checks the full path begins
// with the temporary folder followed by it.
constexpr std::string_view prefix = "selvarin-test-private-";

// Removes the folder however a test ends.
struct Made {
    // Owns one created folder and removes it in its destructor, so a failed check or a thrown
    // error still cleans up; copying is deleted so the folder is removed once.
    std::string path;
    explicit Made(std::string made)
        : path(std::move(made)) {}
    ~Made() { PrivateFolder::remove(path); }
    Made(const Made&) = delete;
    Made& operator=(const Made&) = delete;
};

// One access entry; type and flags come from every entry's header, while mask and the two owner
// checks are filled only for allowed entries and otherwise stay zero and false.
struct AccessEntry {
    BYTE type = 0;
    BYTE flags = 0;
    ACCESS_MASK mask = 0;
    bool forUser = false;
    bool forLocalSystem = false;
};

// The access list of a file or folder as the system reports it, with its protection.
struct AccessList {
    // False when the list could not be fetched; the other fields then keep their defaults.
    bool read = false;
    bool protectedFromParent = false;
    std::vector<AccessEntry> entries;
};

// Fetches the DACL with GetNamedSecurityInfoW, reads the protection bit from the descriptor's
// control word, and copies each entry; the descriptor is freed last because dacl points into it.
AccessList accessListOf(const std::string& path) {
    const selvarin::engine::WindowsUser user("the test");
    // Allowed entries whose SID equals this one count as forUser.
    const PSID userSid = user.sid();
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    AccessList list;
    list.read = ::GetNamedSecurityInfoW(plainWidePath(path).c_str(), SE_FILE_OBJECT,
                                        DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                                        &descriptor) == ERROR_SUCCESS;
    if (!list.read) {
        return list;
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    list.protectedFromParent = (control & SE_DACL_PROTECTED) != 0;
    // A null DACL yields no entries.
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        ::GetAce(dacl, i, &ace);
        const auto* header = static_cast<ACE_HEADER*>(ace);
        // Aggregate initialisation sets type and flags; the rest keep their defaults.
        AccessEntry entry{header->AceType, header->AceFlags};
        if (header->AceType == ACCESS_ALLOWED_ACE_TYPE) {
            auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
            entry.mask = allowed->Mask;
            entry.forUser = ::EqualSid(&allowed->SidStart, userSid);
            entry.forLocalSystem = ::IsWellKnownSid(&allowed->SidStart, WinLocalSystemSid);
        }
        list.entries.push_back(entry);
    }
    ::LocalFree(descriptor);
    return list;
}

} // namespace

TEST(PrivateFolderWindows, EachFolderIsNewUnderTheTemporaryFolder) {
    const Made first(PrivateFolder::create(prefix));
    const Made second(PrivateFolder::create(prefix));
    // Two calls with one prefix must give two distinct folders.
    EXPECT_NE(first.path, second.path);
    const std::string expectedStart = fs::temp_directory_path().string() + std::string(prefix);
    for (const Made* folder : {&first, &second}) {
        EXPECT_TRUE(fs::is_directory(fs::u8path(folder->path))) << folder->path;
        EXPECT_TRUE(fs::is_empty(fs::u8path(folder->path))) << folder->path;
        // rfind from position 0 is a starts-with test.
        EXPECT_EQ(folder->path.rfind(expectedStart, 0), 0u) << folder->path;
    }
}

TEST(PrivateFolderWindows, AGivenParentIsUsedAndAMissingOneIsAnErrorNamingIt) {
    const selvarin::testing::TempDir parent;
    // The parent with and without a trailing backslash must both place the folder directly inside
    // it.
    for (const std::string& given : {parent.path().string(), parent.path().string() + "\\"}) {
        const Made folder(PrivateFolder::create(prefix, given));
        EXPECT_EQ(fs::u8path(folder.path).parent_path(), parent.path()) << folder.path;
        EXPECT_TRUE(fs::is_directory(fs::u8path(folder.path))) << folder.path;
    }
    const std::string missing = (parent.path() / "missing").string();
    // A missing parent must throw a FileSystemError naming that path; the FAIL runs only if
    // creation succeeded.
    try {
        const Made folder(PrivateFolder::create(prefix, missing));
        FAIL() << "made in a missing folder: " << folder.path;
    } catch (const selvarin::engine::FileSystemError& error) {
        EXPECT_EQ(error.path(), missing);
        EXPECT_EQ(error.message().rfind("Cannot create a temporary folder", 0), 0u)
            << error.message();
    }
}

TEST(PrivateFolderWindows, OnlyTheUserMayEnterAndWhatIsMadeInsideInheritsThat) {
    const Made folder(PrivateFolder::create(prefix));
    const AccessList list = accessListOf(folder.path);
    ASSERT_TRUE(list.read);
    int forUser = 0;
    for (const AccessEntry& entry : list.entries) {
        // Any entry of another type, such as a deny entry, fails the test.
        EXPECT_EQ(entry.type, ACCESS_ALLOWED_ACE_TYPE);
        if (entry.forUser) {
            ++forUser;
            // Every FILE_ALL_ACCESS bit set for the user.
            EXPECT_EQ(entry.mask & FILE_ALL_ACCESS, static_cast<ACCESS_MASK>(FILE_ALL_ACCESS));
            // Both inherit flags, so files and subfolders created inside get the entry.
            EXPECT_EQ(entry.flags & (OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE),
                      OBJECT_INHERIT_ACE | CONTAINER_INHERIT_ACE);
        } else {
            // Wine adds full control for Local System to the list it shows of every file.
            EXPECT_TRUE(runsUnderWine() && entry.forLocalSystem)
                << "an entry for someone else, mask " << entry.mask;
        }
    }
    EXPECT_EQ(forUser, 1);
    if (runsUnderWine()) {
        GTEST_SKIP() << "Wine keeps no access lists: it shows one made from the Unix mode bits, "
                        "never protected, and applies no inheritance";
    }
    // Protected from inheritance, so the temporary folder's own entries do not reach this folder.
    EXPECT_TRUE(list.protectedFromParent) << "nothing inherited from the temporary folder";
    EXPECT_EQ(list.entries.size(), 1u);

    // A file made inside must carry only the inherited user entry.
    const std::string inside = folder.path + "\\decrypted.txt";
    writeFile(inside, std::string("plain"));
    const AccessList file = accessListOf(inside);
    ASSERT_TRUE(file.read);
    ASSERT_EQ(file.entries.size(), 1u);
    EXPECT_TRUE(file.entries.front().forUser);
    EXPECT_TRUE(file.entries.front().flags & INHERITED_ACE);
}

TEST(PrivateFolderWindows, RemovalTakesEverythingInside) {
    const std::string folder = PrivateFolder::create(prefix);
    fs::create_directories(fs::u8path(folder + "\\sub\\deeper"));
    writeFile(folder + "\\top.txt", std::string("top"));
    writeFile(folder + "\\sub\\deeper\\deep.txt", std::string("deep"));
    const std::string readOnly = folder + "\\sub\\read-only.txt";
    writeFile(readOnly, std::string("kept?"));
    // Removing owner write makes the file read-only, which removal must still handle.
    fs::permissions(fs::u8path(readOnly), fs::perms::owner_write, fs::perm_options::remove);
    // A subfolder whose name has bytes outside ASCII, read as UTF-8 by u8path.
    ASSERT_TRUE(fs::create_directory(fs::u8path(folder + "\\\xc3\xa9t\xc3\xa9")));

    EXPECT_TRUE(PrivateFolder::remove(folder));
    EXPECT_FALSE(fs::exists(fs::u8path(folder)));
    EXPECT_TRUE(PrivateFolder::remove(folder)) << "a folder that is gone is no failure";
}
