// Failures caused by the real file system: a folder that refuses writes, a full file system and an
// input that is a folder. The output must never appear and nothing that existed may change.
#include "engine/base/EngineError.h"
#include "engine/format/AdvancedEncryptionService.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace selvarin::engine;
using namespace selvarin::testing;
namespace fs = std::filesystem;
using Service = AdvancedEncryptionService;

namespace {

// 2^20 bytes; the sizes below are in these units, as on the tmpfs mount.
constexpr std::size_t MiB = 1'048'576;
const std::string password = "pw";

// Turns a call's outcome into text to search: a FileSystemError gives its own text, any other
// EngineError is marked "wrong kind: " so the expected wording is not found, and a call that
// throws nothing gives "(no error)".
std::string fileSystemFailure(const std::function<void()>& action) {
    try {
        action();
    } catch (const FileSystemError& error) {
        return error.text();
    } catch (const EngineError& error) {
        return "wrong kind: " + error.text();
    }
    return "(no error)";
}

} // namespace

TEST(FailurePath, UnwritableFolderFailsCleanly) {
    TempDir dir;
    const fs::path folder = dir.path() / "locked";
    fs::create_directory(folder);
    const Bytes plain = randomData(5000);
    const std::string input = (folder / "a.txt").string();
    writeFile(input, plain);
    const std::string container = Service::encryptFile(input, {}, password);
    fs::remove(input);

    // Held in an optional so that a mount is made only when running as root, and kept until the
    // end so the read-only mount stays in place for every check.
    std::optional<TmpfsMount> mount;
    if (::geteuid() == 0) {
        // Root writes through permission bits, so make the folder a read-only file system.
        const Bytes containerBytes = readFile(container);
        // A mount over the folder hides what it held, so the input and container are written again
        // inside the mount before it becomes read-only.
        mount.emplace(folder, "size=1m");
        if (!mount->mounted()) {
            GTEST_SKIP() << mount->reason();
        }
        writeFile(input, plain);
        writeFile(container, containerBytes);
        mount->remountReadOnly();
    } else {
        // Without write permission no entry can be created in the folder, while reading still
        // works.
        fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec);
    }
    // Taken after the folder is locked, so the comparison below shows that the failed calls left
    // no working file behind.
    const auto before = listFolder(folder);

    const std::string encryptError =
        fileSystemFailure([&] { (void)Service::encryptFile(input, {}, password); });
    EXPECT_NE(encryptError.find("Cannot create working file"), std::string::npos) << encryptError;
    const std::string decryptError =
        fileSystemFailure([&] { (void)Service::decryptFile(container, {}, password); });
    EXPECT_NE(decryptError.find("Cannot create working file"), std::string::npos) << decryptError;
    EXPECT_EQ(listFolder(folder), before);
    EXPECT_EQ(readFile(input), plain);
}

TEST(FailurePath, FullFileSystemKeepsOriginalsAndExistingOutputs) {
    TempDir dir;
    const fs::path folder = dir.path() / "small";
    TmpfsMount mount(folder, "size=4m");
    if (!mount.mounted()) {
        GTEST_SKIP() << mount.reason();
    }
    // 1.5 MiB of random data, which encrypted stays about as large, so input and container
    // together take about 3 of the 4 MiB.
    const Bytes plain = randomData(MiB + MiB / 2);
    const std::string input = (folder / "a.txt").string();
    writeFile(input, plain);
    const std::string container = Service::encryptFile(input, {}, password);
    const Bytes containerBytes = readFile(container);

    // Original and container take 3 of the 4 MiB; another 1.5 MiB output cannot fit.
    fs::rename(container, container + ".aside");
    const Bytes older{'o', 'l', 'd'};
    writeFile(container, older);
    const std::string encryptError =
        fileSystemFailure([&] { (void)Service::encryptFile(input, {}, password); });
    EXPECT_NE(encryptError.find("No space left on device"), std::string::npos) << encryptError;
    EXPECT_EQ(readFile(input), plain);
    EXPECT_EQ(readFile(container), older);
    // No working file may be left beside the input after the failure.
    EXPECT_FALSE(fs::exists(input + ".encrypting"));

    // With the container back, decryption targets the existing input, which it must leave intact
    // when the space runs out.
    fs::rename(container + ".aside", container);
    const std::string decryptError =
        fileSystemFailure([&] { (void)Service::decryptFile(container, {}, password); });
    EXPECT_NE(decryptError.find("No space left on device"), std::string::npos) << decryptError;
    EXPECT_EQ(readFile(input), plain) << "the existing output must stay as it was";
    EXPECT_EQ(readFile(container), containerBytes);
    // As with encryption, no working file may remain beside the output.
    EXPECT_FALSE(fs::exists(input + ".decrypting"));
}

TEST(FailurePath, FolderInputIsNoFile) {
    TempDir dir;
    // The name ends in ".encrypted" so the folder looks like a container to decryption too; both
    // directions must still call it a missing file.
    const fs::path folder = dir.path() / "folder.encrypted";
    fs::create_directory(folder);
    for (const bool encrypting : {true, false}) {
        const std::string text = fileSystemFailure([&] {
            if (encrypting) {
                (void)Service::encryptFile(folder.string(), {}, password);
            } else {
                (void)Service::decryptFile(folder.string(), {}, password);
            }
        });
        EXPECT_NE(text.find("Input file does not exist"), std::string::npos) << text;
    }
    // Neither call may create anything beside the folder.
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"folder.encrypted"});
}
