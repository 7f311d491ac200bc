// Operations on a small tmpfs filled to a chosen level: each one fails with the system's own
// "No space left on device", leaves every existing file as it was and no file under a final or
// working name, and gives back every byte it took, so the next attempt starts from the same place.
#include "engine/base/EngineError.h"
#include "engine/format/AdvancedEncryptionService.h"
#include "engine/format/MemoryContainer.h"
#include "records/SealedRecord.h"
#include "support/TestFiles.h"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <sys/statvfs.h>

using namespace selvarin::testing;
using selvarin::engine::AdvancedEncryptionService;
using selvarin::records::Json;
using selvarin::records::SealedRecord;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t KiB = 1024;
constexpr std::size_t MiB = 1024 * KiB;
const std::string password = "full disk password";
const std::string recordPassphrase = "full disk record passphrase";
const std::string noSpace = "No space left on device";

// The error an action fails with, or a note that it did not fail as a file-system error.
std::string failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const selvarin::engine::FileSystemError& error) {
        return error.text();
    } catch (const selvarin::engine::EngineError& error) {
        return "not a file-system error: " + error.text();
    }
    return "(no error)";
}

// A record of the shape the application keeps, padded to about `bytes` of text.
Json recordOfSize(std::size_t bytes, const std::string& tag) {
    Json record;
    record["tag"] = tag;
    record["files"] =
        Json::array({{{"original_path", "/home/user/documents/a.txt"}, {"stored_name", "a.txt"}}});
    record["note"] = std::string(bytes, 'n');
    return record;
}

// The largest amount of free space, in whole pages, that is still short of `needed` bytes.
std::size_t justShortOf(std::size_t needed) {
    constexpr std::size_t page = 4096;
    return (needed - 1) / page * page;
}

class FullFileSystem : public ::testing::Test {
protected:
    TempDir dir;
    fs::path folder = dir.path() / "small";
    std::optional<TmpfsMount> mount;

    void mountWithSize(const std::string& size) {
        mount.emplace(folder, "size=" + size);
        if (!mount->mounted()) {
            GTEST_SKIP() << mount->reason();
        }
    }

    std::string at(const std::string& name) const { return (folder / name).string(); }

    std::uint64_t freeBytes() const {
        struct statvfs info {};
        EXPECT_EQ(::statvfs(folder.c_str(), &info), 0);
        return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
    }

    // Takes all space but `left` bytes (a multiple of the page size) with a filler file.
    void leaveFree(std::size_t left) {
        fs::remove(at("filler"));
        const std::uint64_t available = freeBytes();
        ASSERT_GE(available, left);
        writeFile(at("filler"), Bytes(static_cast<std::size_t>(available - left), 0xF1));
        ASSERT_EQ(freeBytes(), left);
    }

    // Everything in the folder but the filler, by name.
    std::map<std::string, Bytes> snapshot() const {
        std::map<std::string, Bytes> files;
        for (const std::string& name : listFolder(folder)) {
            if (name != "filler") {
                files[name] = readFile(at(name));
            }
        }
        return files;
    }
};

} // namespace

// A sealed record file, new or replacing an older one, at several levels of free space below
// what the record needs.
TEST_F(FullFileSystem, SealingARecordFileFailsCleanlyAtEveryLevel) {
    mountWithSize("2m");
    const Json older = recordOfSize(2 * KiB, "older");
    SealedRecord::sealIntoFile(QString::fromStdString(at("registry.sealed")), older,
                               recordPassphrase);
    const Json larger = recordOfSize(300 * KiB, "larger");
    const std::size_t needed = SealedRecord::seal(larger, recordPassphrase).size();
    const auto before = snapshot();

    for (const std::size_t left : {std::size_t{0}, 4 * KiB, 64 * KiB, justShortOf(needed)}) {
        SCOPED_TRACE(std::to_string(left) + " bytes free");
        leaveFree(left);
        for (const std::string name : {"registry.sealed", "fresh.sealed"}) {
            SCOPED_TRACE(name);
            const std::string failure = failureOf([&] {
                SealedRecord::sealIntoFile(QString::fromStdString(at(name)), larger,
                                           recordPassphrase);
            });
            EXPECT_NE(failure.find(noSpace), std::string::npos) << failure;
            EXPECT_EQ(snapshot(), before) << "a file changed, or a partial one was left";
            EXPECT_EQ(freeBytes(), left) << "the failed attempt kept space";
        }
        EXPECT_EQ(
            SealedRecord::openFile(QString::fromStdString(at("registry.sealed")), recordPassphrase),
            older);
    }

    fs::remove(at("filler"));
    SealedRecord::sealIntoFile(QString::fromStdString(at("registry.sealed")), larger,
                               recordPassphrase);
    EXPECT_EQ(
        SealedRecord::openFile(QString::fromStdString(at("registry.sealed")), recordPassphrase),
        larger);
}

// The file system filled again and again, to levels that stop each kind of write at a different
// point: encryption and decryption through the engine and the command line, and a sealed record
// file. Once space is back, all of them succeed, so no failed attempt left anything in the way.
TEST_F(FullFileSystem, RepeatedFillsNeverChangeAFileOrLeaveAPartialOne) {
    // Room for the inputs, the outputs the last step writes and the filler.
    mountWithSize("16m");
    const Bytes plain = randomData(3 * MiB + 1000, 3);
    const Bytes older{'o', 'l', 'd', 'e', 'r'};
    writeFile(at("data.bin"), plain);
    writeFile(at("data.bin.encrypted"), older);
    writeFile(at("copy.bin.encrypted"), selvarin::engine::MemoryContainer::seal(plain, password));
    writeFile(at("copy.bin"), older);
    SealedRecord::sealIntoFile(QString::fromStdString(at("record.sealed")),
                               recordOfSize(KiB, "older"), recordPassphrase);
    const Json larger = recordOfSize(200 * KiB, "larger");
    const auto before = snapshot();

    const std::map<std::string, std::function<void()>> operations{
        {"encrypt",
         [&] { (void)AdvancedEncryptionService::encryptFile(at("data.bin"), {}, password); }},
        {"decrypt",
         [&] {
             (void)AdvancedEncryptionService::decryptFile(at("copy.bin.encrypted"), {}, password);
         }},
        {"seal record",
         [&] {
             SealedRecord::sealIntoFile(QString::fromStdString(at("record.sealed")), larger,
                                        recordPassphrase);
         }},
        {"selvarin-cli encrypt",
         [&] {
             const CommandResult result =
                 runCommand("SELVARIN_PASSWORD=" + shellQuote(password) + " setsid -w " +
                            shellQuote(SELVARIN_CLI_PATH) + " encrypt --force " +
                            shellQuote(at("data.bin")) + " 2>&1 </dev/null");
             // The command line reports a failure with status 1 and its text; turn it into the
             // error the checks below expect.
             EXPECT_TRUE(result.status == 0 || result.status == 1) << result.output;
             if (result.status != 0) {
                 throw selvarin::engine::FileSystemError(result.output, at("data.bin"));
             }
         }},
    };

    // What each operation must write; the levels below stop it before its first byte, inside its
    // first chunk, in a later chunk and at its last piece.
    const std::size_t container = 92 + plain.size() + 4 * 16; // four chunks, each with its tag
    const std::map<std::string, std::size_t> needs{
        {"encrypt", container},
        {"decrypt", plain.size()},
        {"seal record", SealedRecord::seal(larger, recordPassphrase).size()},
        {"selvarin-cli encrypt", container},
    };
    for (const auto& [name, operation] : operations) {
        const std::size_t needed = needs.at(name);
        for (const std::size_t left : {std::size_t{0}, std::size_t{4096}, justShortOf(needed / 3),
                                       justShortOf(needed * 2 / 3), justShortOf(needed)}) {
            SCOPED_TRACE(name + " with " + std::to_string(left) + " of " + std::to_string(needed) +
                         " bytes free");
            leaveFree(left);
            const std::string failure = failureOf(operation);
            EXPECT_NE(failure.find(noSpace), std::string::npos) << failure;
            EXPECT_EQ(snapshot(), before) << "a file changed, or a partial one was left";
            EXPECT_EQ(freeBytes(), left) << "the failed attempt kept space";
        }
    }

    fs::remove(at("filler"));
    for (const auto& [name, operation] : operations) {
        SCOPED_TRACE(name + " with space");
        EXPECT_EQ(failureOf(operation), "(no error)");
    }
    EXPECT_EQ(selvarin::engine::MemoryContainer::open(readFile(at("data.bin.encrypted")), password),
              plain);
    EXPECT_EQ(readFile(at("copy.bin")), plain);
    EXPECT_EQ(SealedRecord::openFile(QString::fromStdString(at("record.sealed")), recordPassphrase),
              larger);
    EXPECT_EQ(readFile(at("data.bin")), plain);
}
