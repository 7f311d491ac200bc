// What stands at an output or working name, and what became of the input while it was read: a
// planted link or someone else's file never receives our bytes, outputs keep the permissions of
// their data, an existing output is replaced only when asked, and a changed input is never taken
// for the one that was read.
#include "engine/base/EngineError.h"
#include "engine/files/FileIdentity.h"
#include "engine/files/SafeFile.h"
#include "engine/format/AdvancedEncryptionService.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace selvarin::engine;
using namespace selvarin::testing;
namespace fs = std::filesystem;
using Service = AdvancedEncryptionService;

namespace {

// Bytes in a mebibyte; the 3 MiB and 4 MiB inputs and the edit offset below are multiples of it.
constexpr std::size_t MiB = 1'048'576;
// One password for every encrypt and decrypt here, so a container made earlier in a test opens
// later in it.
const std::string password = "pw";
// Owner and group that chown gives the planted file, so it belongs to an account other than the
// test's; only root may make that change, hence needsRoot.
constexpr uid_t otherUser = 65534; // nobody

// Turns the outcome of action into text so one EXPECT can check it: the FileSystemError message,
// "wrong kind: " plus the text for any other EngineError so a wrong error type still shows as a
// mismatch, or "(no error)" when nothing is thrown.
std::string fileSystemFailure(const std::function<void()>& action) {
    try {
        action();
    } catch (const FileSystemError& error) {
        return error.message();
    } catch (const EngineError& error) {
        return "wrong kind: " + error.text();
    }
    return "(no error)";
}

// lstat reports a link's own bits rather than its target's, and the mask keeps permission, setuid,
// setgid and sticky bits without the file type, e.g. st_mode 0100640 gives 0640.
mode_t modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// A folder that a group shares: writable by others, not sticky, so the kernel's own protection
// of links in sticky folders does not apply and the test shows our own defence.
class SharedFolder : public ::testing::Test {
protected:
    // Runs before each test: a fresh folder inside the TempDir, opened with 0777 to every user.
    void SetUp() override {
        folder = dir.path() / "shared";
        fs::create_directory(folder);
        ::chmod(folder.c_str(), 0777);
    }
    std::string at(const std::string& name) const { return (folder / name).string(); }

    TempDir dir;
    fs::path folder;
};

// One kind of object placed at a working name: what labels the trace, make builds it at the first
// path, possibly aimed at the victim given second, and needsRoot marks plants only root can build.
struct Plant {
    const char* what;
    std::function<void(const std::string& at, const std::string& victim)> make;
    bool needsRoot;
};

const std::vector<Plant> plants = {
    {"symbolic link to another file of the victim",
     [](const std::string& at, const std::string& victim) { fs::create_symlink(victim, at); },
     false},
    {"dangling symbolic link",
     [](const std::string& at, const std::string& victim) {
         // The target does not exist yet, so writing through the link would create a new file next
         // to the victim rather than overwrite it.
         fs::create_symlink(victim + ".not-yet", at);
     },
     false},
    {"file of another user, writable by everyone",
     [](const std::string& at, const std::string&) {
         writeFile(at, std::string("planted"));
         ::chmod(at.c_str(), 0666);
         // An ASSERT inside this lambda returns only from the lambda, so a failed chown lets the
         // round go on with a file the test itself owns.
         ASSERT_EQ(::chown(at.c_str(), otherUser, otherUser), 0);
     },
     true},
    {"hard link to another file of the victim",
     [](const std::string& at, const std::string& victim) { fs::create_hard_link(victim, at); },
     false},
    {"folder", [](const std::string& at, const std::string&) { fs::create_directory(at); }, false},
};

} // namespace

TEST_F(SharedFolder, NothingPlantedAtAWorkingNameReceivesTheBytes) {
    const Bytes plain = randomData(300'000);
    const Bytes victimBytes = randomData(1000, 7);
    // Both directions, since encryption and decryption each use their own working name.
    for (const bool encrypting : {true, false}) {
        for (const Plant& plant : plants) {
            SCOPED_TRACE(std::string(encrypting ? "encrypt, " : "decrypt, ") + plant.what);
            if (plant.needsRoot && ::geteuid() != 0) {
                continue; // only root can make a file of another user here
            }
            // Rebuilt for every round so no earlier plant, victim or container is still there.
            fs::remove_all(folder);
            fs::create_directory(folder);
            ::chmod(folder.c_str(), 0777);
            const std::string input = at("notes.txt");
            writeFile(input, plain);
            // The container is made before the plant exists; for decryption the plain input is
            // then removed so its name is free and only the working name is blocked.
            const std::string container = Service::encryptFile(input, {}, password);
            if (!encrypting) {
                fs::remove(input);
            }
            const std::string victim = at("victim.txt");
            writeFile(victim, victimBytes);
            // Both working names come from the plain file's name, e.g. notes.txt.encrypting or
            // notes.txt.decrypting.
            const std::string working = encrypting ? input + ".encrypting" : input + ".decrypting";
            plant.make(working, victim);
            // Snapshots taken after planting, so the checks below demand that the operation
            // neither adds, removes nor rewrites anything.
            const auto before = listFolder(folder);
            const Bytes containerBefore = readFile(container);

            const std::string failure = fileSystemFailure([&] {
                if (encrypting) {
                    (void)Service::encryptFile(input, {}, password);
                } else {
                    (void)Service::decryptFile(container, {}, password);
                }
            });
            // The failure must say the object was left in place; any other error or "(no error)"
            // fails.
            EXPECT_NE(failure.find("is in the way and was left untouched"), std::string::npos)
                << failure;
            EXPECT_EQ(readFile(victim), victimBytes);
            // The same listing means the plant is still there and no output or other working file
            // appeared.
            EXPECT_EQ(listFolder(folder), before);
            // In the encrypt round this also shows the existing container at the output name was
            // not replaced.
            EXPECT_EQ(readFile(container), containerBefore);
            // Only the root plant is a regular file with content of its own, which must be
            // unchanged.
            if (plant.needsRoot) {
                EXPECT_EQ(readFile(working), fromHex("706c616e746564")); // "planted"
            }
        }
    }
}

TEST_F(SharedFolder, ALeftoverOfOurOwnIsReplacedByAFreshPrivateFile) {
    const std::string input = at("a.txt");
    writeFile(input, randomData(2000));
    const std::string working = input + ".encrypting";
    writeFile(working, std::string("crash leftover"));
    ::chmod(working.c_str(), 0666);
    // Someone who opened the leftover before it was removed must not see what comes next.
    const int spy = ::open(working.c_str(), O_RDONLY);
    ASSERT_GE(spy, 0);
    struct stat spied {};
    ASSERT_EQ(::fstat(spy, &spied), 0);

    // The progress callback records the working name as it stands the first time it exists during
    // the operation.
    std::optional<struct stat> seen;
    const std::string output = Service::encryptFile(
        input,
        [&](double) {
            struct stat now {};
            if (!seen && ::lstat(working.c_str(), &now) == 0) {
                seen = now;
            }
        },
        password);
    ASSERT_TRUE(seen.has_value());
    // A different inode means the spy's open file is not the one receiving the output.
    EXPECT_NE(seen->st_ino, spied.st_ino);
    // Private to the owner even though the leftover was 0666.
    EXPECT_EQ(seen->st_mode & 0777, 0600u);
    // A single link: no other name reaches the new file's bytes.
    EXPECT_EQ(seen->st_nlink, 1u);
    char buffer[64] = {};
    // 14 is the length of "crash leftover", so the spy's file got no new bytes.
    EXPECT_EQ(::pread(spy, buffer, sizeof buffer, 0), 14); // still only the old leftover
    ::close(spy);
    // After commit the working name is gone and the output stands at its own name.
    EXPECT_FALSE(fs::exists(working));
    EXPECT_TRUE(fs::exists(output));
}

TEST_F(SharedFolder, ALockedWorkingFileIsAnotherLiveOperation) {
    const std::string input = at("a.txt");
    writeFile(input, randomData(2000));
    const std::string working = input + ".encrypting";
    writeFile(working, std::string("someone's"));
    const int holder = ::open(working.c_str(), O_RDONLY);
    // An exclusive flock held on the working file marks it as owned by a live operation, unlike
    // the unheld leftover above.
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    EXPECT_EQ(fileSystemFailure([&] { (void)Service::encryptFile(input, {}, password); }),
              "The file is already being processed by another operation");
    // Left in place, since it belongs to the holder.
    EXPECT_TRUE(fs::exists(working));
    ::close(holder);
}

TEST(OutputPermissions, FollowTheDataBothWays) {
    TempDir dir;
    // Modes with and without group, other and execute bits, and one without owner write.
    for (const mode_t mode : {0600u, 0640u, 0644u, 0400u, 0755u}) {
        SCOPED_TRACE(mode);
        const std::string input = dir.file("a.txt");
        writeFile(input, randomData(5000));
        ::chmod(input.c_str(), mode);
        const std::string container = Service::encryptFile(input, {}, password);
        // The container copies the input's permission bits.
        EXPECT_EQ(modeOf(container), mode);
        fs::remove(input);
        // The plain file takes the container's bits, also when the two were made apart.
        const mode_t containerMode = mode == 0400u ? 0600u : (mode | 0020u);
        ::chmod(container.c_str(), containerMode);
        EXPECT_EQ(Service::decryptFile(container, {}, password), input);
        EXPECT_EQ(modeOf(input), containerMode);
        fs::remove(input);
        fs::remove(container);
    }
}

TEST(ExistingOutput, IsReplacedOnlyWhenAsked) {
    TempDir dir;
    const std::string input = dir.file("doc.txt");
    const Bytes plain = randomData(4000);
    writeFile(input, plain);
    const std::string container = input + ".encrypted";
    // A file at the default container name, input plus ".encrypted".
    writeFile(container, std::string("made with another password"));
    const Bytes existing = readFile(container);

    EXPECT_EQ(fileSystemFailure([&] {
                  (void)Service::encryptFile(input, {}, password, {}, ExistingOutput::Refuse);
              }),
              "A file already exists at the destination");
    // Refuse leaves the file and folder as they were, with no working file behind.
    EXPECT_EQ(readFile(container), existing);
    EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"doc.txt", "doc.txt.encrypted"}));

    // Replace writes the container at the same name and reports it as outputPath.
    EXPECT_EQ(Service::encryptFile(input, {}, password, {}, ExistingOutput::Replace).outputPath,
              container);
    const Bytes newer = randomData(10, 3);
    // Now the plain name is taken by other bytes, so decryption has an output in the way.
    writeFile(input, newer);
    EXPECT_EQ(fileSystemFailure([&] {
                  (void)Service::decryptFile(container, {}, password, {}, ExistingOutput::Refuse);
              }),
              "A file already exists at the destination");
    EXPECT_EQ(readFile(input), newer);
    EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"doc.txt", "doc.txt.encrypted"}));
    // With the name free, Refuse succeeds and the bytes match the first plain data, so the
    // replaced container was made from it.
    fs::remove(input);
    EXPECT_EQ(Service::decryptFile(container, {}, password, {}, ExistingOutput::Refuse).outputPath,
              input);
    EXPECT_EQ(readFile(input), plain);
}

TEST(InputIdentity, AnInPlaceEditDuringEncryptionFailsTheOperation) {
    TempDir dir;
    const std::string input = dir.file("data.bin");
    // Big enough that the edit at 3 MiB lies inside the file.
    writeFile(input, randomData(4 * MiB));
    // The edit is made once, at the first progress report.
    bool edited = false;
    const std::string failure = fileSystemFailure([&] {
        (void)Service::encryptFile(
            input,
            [&](double) {
                if (!edited) {
                    edited = true;
                    // Same size, new bytes in the middle: only the identity can tell.
                    const int fd = ::open(input.c_str(), O_WRONLY);
                    // Four bytes written in place at 3 MiB; the size does not change.
                    ASSERT_EQ(::pwrite(fd, "edit", 4, 3 * MiB), 4);
                    ::close(fd);
                }
            },
            password);
    });
    EXPECT_TRUE(edited);
    EXPECT_EQ(failure, "Input file changed while it was being processed");
    // Only the input remains: no container and no working file.
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"data.bin"});
}

TEST(InputIdentity, AFileMovedOverTheNameIsNeverTakenForTheOneThatWasRead) {
    TempDir dir;
    const std::string input = dir.file("data.bin");
    // Different seeds give different bytes of the same size.
    const Bytes original = randomData(3 * MiB, 1);
    const Bytes replacement = randomData(3 * MiB, 2);
    writeFile(input, original);
    const std::string other = dir.file("new");
    writeFile(other, replacement);
    // Same size and same modification time, as `cp -p` or `rsync -t` make them.
    struct stat info {};
    ASSERT_EQ(::stat(input.c_str(), &info), 0);
    // Access and modification time of the input, given to the other file so size and time both
    // match.
    const struct timespec times[2] = {info.st_atim, info.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, other.c_str(), times, 0), 0);

    // During the operation the file that was open loses its name, which is a change of it.
    bool moved = false;
    const std::string failure = fileSystemFailure([&] {
        (void)Service::encryptFile(
            input,
            [&](double) {
                if (!moved) {
                    moved = true;
                    // The original bytes are kept under another name before the other file is
                    // renamed over input.
                    fs::copy_file(input, dir.file("kept"));
                    fs::rename(other, input);
                }
            },
            password);
    });
    ASSERT_TRUE(moved);
    EXPECT_EQ(failure, "Input file changed while it was being processed");
    // The name now holds the replacement, untouched by the failed operation.
    EXPECT_EQ(readFile(input), replacement);
    EXPECT_EQ(listFolder(dir.path()), (std::vector<std::string>{"data.bin", "kept"}));

    // After it, the caller's "delete the original" spares the file that took the name.
    fs::rename(dir.file("kept"), input);
    ASSERT_EQ(::utimensat(AT_FDCWD, input.c_str(), times, 0), 0);
    const FileOperationResult result =
        Service::encryptFile(input, {}, password, {}, ExistingOutput::Replace);
    // Recreated because the earlier rename used it up; same size and times as the original again.
    writeFile(other, replacement);
    ASSERT_EQ(::utimensat(AT_FDCWD, other.c_str(), times, 0), 0);
    fs::rename(other, input);
    // Size and modification time match, yet the file at the name is not the one read, so it is
    // kept.
    EXPECT_FALSE(removeIfUnchanged(input, result.input));
    EXPECT_EQ(readFile(input), replacement);
    fs::remove(input);
    // The container holds the original bytes, not the replacement.
    EXPECT_EQ(Service::decryptFile(result.outputPath, {}, password), input);
    EXPECT_EQ(readFile(input), original);
}

TEST(MoveAcrossFileSystems, KeepsPermissionsAndModificationTime) {
    TempDir dir;
    const fs::path other = dir.path() / "other";
    // A 4 MiB tmpfs so the move crosses file systems and cannot be a plain rename; the test is
    // skipped where it cannot be mounted.
    TmpfsMount mount(other, "size=4m");
    if (!mount.mounted()) {
        GTEST_SKIP() << mount.reason();
    }
    const std::string from = dir.file("private.txt");
    const Bytes content = randomData(100'000);
    writeFile(from, content);
    ::chmod(from.c_str(), 0600);
    // Access and modification times, the latter with a nanosecond part, to check full precision
    // survives the move.
    const struct timespec old[2] = {{1'600'000'000, 0}, {1'600'000'000, 123'456'789}};
    ASSERT_EQ(::utimensat(AT_FDCWD, from.c_str(), old, 0), 0);

    const std::string to = (other / "private.txt").string();
    moveFile(from, to);
    EXPECT_FALSE(fs::exists(from));
    EXPECT_EQ(readFile(to), content);
    EXPECT_EQ(modeOf(to), 0600u);
    struct stat info {};
    ASSERT_EQ(::stat(to.c_str(), &info), 0);
    EXPECT_EQ(info.st_mtim.tv_sec, 1'600'000'000);
    EXPECT_EQ(info.st_mtim.tv_nsec, 123'456'789);
    // Nothing but the moved file is left in the target folder.
    EXPECT_EQ(listFolder(other), std::vector<std::string>{"private.txt"});
}
