/*
 * Runs the file-level service end to end, in a fresh temporary folder for each test. It covers
 * round trips across chunk boundaries, output naming, progress reports and password handling. It
 * also covers malformed and damaged containers, unauthenticated version 1 bodies, rekeying,
 * cancellation, inputs that change size, and a second operation on a busy file. The fixture builds
 * input files and detects leftover .encrypting or .decrypting working files.
 * expectDecryptsToNothing runs a damaged container through decryption twice, once with and once
 * without an existing output. Helpers record progress fractions and turn thrown errors into
 * messages, so each case compares a single string.
 */
#include "engine/base/EngineError.h"
#include "engine/format/AdvancedEncryptionService.h"
#include "engine/format/MemoryContainer.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

using namespace selvarin::engine;
using namespace selvarin::testing;
namespace fs = std::filesystem;
using Service = AdvancedEncryptionService;

namespace {

// The tests reckon a chunk as one MiB: container sizes, progress steps and damage offsets are all
// worked out from it.
constexpr std::size_t MiB = 1'048'576;
const std::string password = "correct horse";

// Every chunk of a new container carries a 16-byte tag, and an empty one still has a chunk.
std::size_t containerSize(std::size_t plain) {
    // Ceiling division with at least one chunk: 0 bytes give 92 + 16 = 108, and MiB + 1 bytes give
    // two chunks and 92 + MiB + 1 + 32.
    const std::size_t chunks = std::max<std::size_t>(1, (plain + MiB - 1) / MiB);
    return 92 + plain + 16 * chunks;
}

// An EngineError of another type becomes "wrong kind: " plus its text, so a mismatch shows the
// actual error; exceptions outside EngineError still propagate.
template <typename Error> std::string failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& error) {
        return error.message();
    } catch (const EngineError& error) {
        return "wrong kind: " + error.text();
    }
    return "(no error)";
}

class EncryptDecrypt : public ::testing::Test {
protected:
    TempDir dir;

    // Writes the content into the temporary folder and returns the full path.
    std::string make(const std::string& name, const Bytes& content) {
        const std::string path = dir.file(name);
        writeFile(path, content);
        return path;
    }
    std::string make(const std::string& name, const std::string& text) {
        return make(name, Bytes(text.begin(), text.end()));
    }

    // Names in the folder that a failed or finished operation must never leave behind.
    [[nodiscard]] bool hasWorkingFiles() const {
        for (const auto& name : listFolder(dir.path())) {
            if (name.ends_with(".encrypting") || name.ends_with(".decrypting")) {
                return true;
            }
        }
        return false;
    }

    // Writes bytes as the container and checks that decrypting it fails as damaged, leaving no
    // output, no working file, and an existing file of the output's name untouched.
    void expectDecryptsToNothing(const std::string& container, const Bytes& bytes,
                                 const std::string& output) {
        writeFile(container, bytes);
        // Removed first so that a file left by an earlier case cannot hide an output the failed
        // decryption created.
        fs::remove(output);
        EXPECT_EQ(
            failureOf<FormatError>([&] { (void)Service::decryptFile(container, {}, password); }),
            "The file is damaged or was changed; nothing was decrypted");
        EXPECT_FALSE(fs::exists(output));
        EXPECT_FALSE(hasWorkingFiles());
        // The second attempt, with a file already at the output path, shows that the failure comes
        // before that file could be replaced.
        const Bytes existing = randomData(10, 9);
        writeFile(output, existing);
        EXPECT_THROW((void)Service::decryptFile(container, {}, password), FormatError);
        EXPECT_EQ(readFile(output), existing);
    }
};

// Runs the action with a callback that appends each fraction it is given, in call order.
std::vector<double> progressOf(const std::function<void(const ProgressCallback&)>& action) {
    std::vector<double> seen;
    action([&](double fraction) { seen.push_back(fraction); });
    return seen;
}

void expectProgress(const std::vector<double>& seen, const std::vector<double>& expected) {
    // ASSERT here, since the element-wise comparison that follows needs equal lengths.
    ASSERT_EQ(seen.size(), expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_NEAR(seen[i], expected[i], 1e-9) << "step " << i;
    }
}

} // namespace

TEST_F(EncryptDecrypt, RoundTripsAcrossChunkBoundaries) {
    // The sizes sit around the 16-byte AES block and the one-MiB chunk, and include an empty file
    // and two and a half chunks.
    const std::size_t sizes[] = {0, 1, 15, 16, 17, MiB - 1, MiB, MiB + 1, 2 * MiB + MiB / 2};
    for (const std::size_t size : sizes) {
        SCOPED_TRACE(size);
        // Seeding with the size gives each case its own data.
        const Bytes plain = randomData(size, static_cast<std::uint32_t>(size));
        const std::string input = make("f.bin", plain);
        const std::string container = Service::encryptFile(input, {}, password);
        EXPECT_EQ(container, input + ".encrypted");
        EXPECT_EQ(readFile(input), plain) << "the original must be unchanged";
        EXPECT_EQ(fs::file_size(container), containerSize(size));
        EXPECT_TRUE(Service::isEncryptedFile(container));

        // Removing the original means the file that reappears can only come from decryption.
        fs::remove(input);
        EXPECT_EQ(Service::decryptFile(container, {}, password), input);
        EXPECT_EQ(readFile(input), plain);
        EXPECT_TRUE(fs::exists(container)) << "the engine never deletes its input";
        EXPECT_FALSE(hasWorkingFiles());
        fs::remove(container);
    }
}

TEST_F(EncryptDecrypt, FreshSaltAndNonceEveryTime) {
    const std::string input = make("same.txt", randomData(5000));
    const Bytes first = readFile(Service::encryptFile(input, {}, password));
    const Bytes second = readFile(Service::encryptFile(input, {}, password));
    // Bytes 40–67 hold the salt and nonce; both must change between two encryptions of the same
    // input with the same password.
    EXPECT_NE(Bytes(first.begin() + 40, first.begin() + 68),
              Bytes(second.begin() + 40, second.begin() + 68));
    EXPECT_NE(first, second);
}

TEST_F(EncryptDecrypt, OutputNamesFollowTheEndingInAnyLetterCase) {
    const struct {
        std::string name;
        std::string output;
    } cases[] = {
        {"a.txt.encrypted", "a.txt"},
        {"a.bin", "a.bin.decrypted"},
        {"a.txt.ENCRYPTED", "a.txt"},
        {"b.Encrypted", "b"},
        {"a.encrypte", "a.encrypte.decrypted"},
        {"encrypted", "encrypted.decrypted"},
        {"a.encrypted.encrypted", "a.encrypted"},
    };
    const Bytes plain = randomData(100);
    const std::string source = make("source", plain);
    const std::string sourceContainer = Service::encryptFile(source, {}, password);
    // Only a trailing ".encrypted" is stripped, in any letter case and only once; any other name,
    // including a bare "encrypted", gains ".decrypted".
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removed first: names that differ in letter case alone are one file on Windows.
        fs::remove(dir.file(c.name));
        fs::copy_file(sourceContainer, dir.file(c.name));
        EXPECT_EQ(Service::decryptFile(dir.file(c.name), {}, password), dir.file(c.output));
        EXPECT_EQ(readFile(dir.file(c.output)), plain);
    }
}

TEST_F(EncryptDecrypt, ExistingOutputsAreReplacedAndContainersMayBeEncryptedAgain) {
    const Bytes plain = randomData(3000);
    const std::string input = make("a.txt", plain);
    // A stale file at the container's name is replaced, which the password check on it then
    // confirms.
    writeFile(input + ".encrypted", std::string("stale"));
    const std::string container = Service::encryptFile(input, {}, password);
    EXPECT_TRUE(Service::validatePassword(container, password));

    // The same holds for a decryption target: the older text is overwritten with the original
    // content.
    writeFile(input, std::string("an older a.txt"));
    EXPECT_EQ(Service::decryptFile(container, {}, password), input);
    EXPECT_EQ(readFile(input), plain);

    // A container is an ordinary input to encryption and simply gains a second ending.
    const std::string twice = Service::encryptFile(container, {}, password);
    EXPECT_EQ(twice, input + ".encrypted.encrypted");
    EXPECT_TRUE(Service::isEncryptedFile(twice));
}

TEST_F(EncryptDecrypt, ProgressSequences) {
    const std::string small = make("small.bin", randomData(2 * MiB + MiB / 2));
    // Encrypting 2.5 MiB reports, once per chunk, the fraction of bytes done: 1/2.5 = 0.4, then
    // 2/2.5 = 0.8, then 1.0.
    expectProgress(progressOf([&](auto& cb) { (void)Service::encryptFile(small, cb, password); }),
                   {0.4, 0.8, 1.0});

    const std::string three = make("three.bin", randomData(3 * MiB));
    const std::string container = Service::encryptFile(three, {}, password);
    // Decryption starts at 0.3, and the expected values fit 0.3 + 0.6 × the fraction done after
    // each chunk, followed by 1.0; for three MiB that gives 0.5, 0.7, 0.9.
    expectProgress(
        progressOf([&](auto& cb) { (void)Service::decryptFile(container, cb, password); }),
        {0.3, 0.5, 0.7, 0.9, 1.0});

    const std::string empty = make("empty.txt", Bytes{});
    std::string emptyContainer;
    // An empty file is sealed as one empty chunk, yet encrypting it makes no progress report at
    // all.
    expectProgress(
        progressOf([&](auto& cb) { emptyContainer = Service::encryptFile(empty, cb, password); }),
        {});
    EXPECT_EQ(fs::file_size(emptyContainer), containerSize(0));
    fs::remove(empty);
    // Decrypting it reports only the starting 0.3 and the closing 1.0, and recreates a zero-byte
    // file.
    expectProgress(
        progressOf([&](auto& cb) { (void)Service::decryptFile(emptyContainer, cb, password); }),
        {0.3, 1.0});
    EXPECT_EQ(fs::file_size(empty), 0u);
}

TEST_F(EncryptDecrypt, LargeDecryptionProgressIsMonotonicAndEndsAtOne) {
    // Fifty chunks and one byte make a long run in which only the two ends and the ordering are
    // pinned down.
    const std::string input = make("large.bin", randomData(50 * MiB + 1));
    const std::string container = Service::encryptFile(input, {}, password);
    const auto seen =
        progressOf([&](auto& cb) { (void)Service::decryptFile(container, cb, password); });
    ASSERT_GE(seen.size(), 3u);
    EXPECT_DOUBLE_EQ(seen.front(), 0.3);
    EXPECT_DOUBLE_EQ(seen.back(), 1.0);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
}

TEST_F(EncryptDecrypt, WrongPasswordWritesNothing) {
    const std::string input = make("a.txt", randomData(4096));
    const std::string container = Service::encryptFile(input, {}, password);
    fs::remove(input);
    std::vector<double> seen;
    // Only the letter case differs from the real password; the wrong password must fail before any
    // progress is reported.
    EXPECT_EQ(failureOf<GeneralError>([&] {
                  (void)Service::decryptFile(
                      container, [&](double f) { seen.push_back(f); }, "Correct horse");
              }),
              "Invalid password. Please check your password and try again.");
    EXPECT_TRUE(seen.empty());
    // The folder holds only the container: the input was removed and the failed decryption created
    // nothing.
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"a.txt.encrypted"});
    EXPECT_FALSE(Service::validatePassword(container, "Correct horse"));
    // An empty password is treated like any other and is refused here.
    EXPECT_FALSE(Service::validatePassword(container, ""));
    EXPECT_TRUE(Service::validatePassword(container, password));
}

TEST_F(EncryptDecrypt, PasswordsAreUsedExactlyAsTyped) {
    const std::string input = make("a.txt", randomData(10));
    // Empty, padded, non-ASCII and 200-byte passwords must all work; each pass overwrites the same
    // container name.
    for (const std::string& typed :
         std::vector<std::string>{"", " padded ", "pässwörd", std::string(200, 'k')}) {
        const std::string container = Service::encryptFile(input, {}, typed);
        EXPECT_TRUE(Service::validatePassword(container, typed));
        EXPECT_EQ(Service::decryptFile(container, {}, typed), input);
    }
    const std::string container = Service::encryptFile(input, {}, " padded ");
    // Passwords are not trimmed, so the padded password without its spaces does not match.
    EXPECT_FALSE(Service::validatePassword(container, "padded"));
}

TEST_F(EncryptDecrypt, MalformedContainersFailWithTheirMessages) {
    const std::string plainContainer =
        Service::encryptFile(make("p", randomData(200)), {}, password);
    const Bytes valid = readFile(plainContainer);
    // Copies the valid container and applies one change to the copy.
    auto variant = [&](auto change) {
        Bytes bytes = valid;
        change(bytes);
        return bytes;
    };
    // Each case pairs a file with the message decryption must give, whether isEncryptedFile still
    // recognises it, and whether validatePassword accepts the right password. 91 bytes is one
    // short of the header, and 92 + 15 is a whole header with one byte less than a chunk tag.
    const struct {
        std::string name;
        Bytes content;
        std::string message;
        bool recognised;
        // The tag alone decides: a header cut short in its reserved bytes still validates.
        bool passwordAccepted;
    } cases[] = {
        {"short.encrypted", Bytes(valid.begin(), valid.begin() + 91),
         "File too small to be valid encrypted file", false, true},
        {"magic.encrypted", variant([](Bytes& b) { b[0] = 'c'; }), "Invalid file format", false,
         false},
        {"version.encrypted", variant([](Bytes& b) { b[5] = 4; }), "Unsupported file version: 4",
         true, false},
        {"no-tag.encrypted", Bytes(valid.begin(), valid.begin() + 92 + 15),
         "File too small to be valid encrypted file", true, true},
        {"mode.encrypted", variant([](Bytes& b) { b[6] = 2; }),
         "Unsupported encryption mode: 2. Only CTR mode (1) is supported.", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = make(c.name, c.content);
        EXPECT_EQ(failureOf<FormatError>([&] { (void)Service::decryptFile(path, {}, password); }),
                  c.message);
        // The expected answers follow the magic and the header's length, never the version or the
        // mode.
        EXPECT_EQ(Service::isEncryptedFile(path), c.recognised);
        EXPECT_EQ(Service::validatePassword(path, password), c.passwordAccepted);
        EXPECT_FALSE(hasWorkingFiles());
        // For no case may a file appear under the name decryption would write to.
        EXPECT_FALSE(fs::exists(Service::decryptedPathFor(path)));
    }
}

TEST_F(EncryptDecrypt, RecognitionAndValidationNeverFail) {
    const std::string missing = dir.file("missing.encrypted");
    const std::string text = make("text.txt", std::string(200, 'x'));
    // A folder carrying the container ending must be answered like any other non-container,
    // without throwing.
    fs::create_directory(dir.file("folder.encrypted"));
    for (const std::string& path : {missing, text, dir.file("folder.encrypted")}) {
        EXPECT_FALSE(Service::isEncryptedFile(path)) << path;
        EXPECT_FALSE(Service::validatePassword(path, password)) << path;
    }
    // These 92 bytes have the magic and zeros elsewhere, so their version is 0, which parsing
    // rejects. The file is still recognised, because recognition reads only the magic and the
    // length.
    Bytes crypt92Bytes{'C', 'R', 'Y', 'P', 'T'};
    crypt92Bytes.resize(92);
    const std::string crypt92 = make("crypt92", crypt92Bytes);
    EXPECT_TRUE(Service::isEncryptedFile(crypt92));
}

TEST_F(EncryptDecrypt, MissingInputsFailWithTheirPath) {
    const std::string missing = dir.file("nothing.txt");
    for (const bool encrypting : {true, false}) {
        // Both operations must throw FileSystemError carrying the missing path, both in path() and
        // inside the text.
        try {
            if (encrypting) {
                (void)Service::encryptFile(missing, {}, password);
            } else {
                (void)Service::decryptFile(missing, {}, password);
            }
            // Reached only when no exception was thrown; an exception of another type escapes and
            // fails the test.
            ADD_FAILURE() << "no error";
        } catch (const FileSystemError& error) {
            EXPECT_EQ(error.message(), "Input file does not exist");
            EXPECT_EQ(error.path(), missing);
            EXPECT_NE(error.text().find(missing), std::string::npos);
        }
    }
    // Neither failed call leaves anything in the folder.
    EXPECT_TRUE(listFolder(dir.path()).empty());
}

TEST_F(EncryptDecrypt, AVersionOneBodyIsNotAuthenticated) {
    const Bytes plain = randomData(3000);
    Bytes bytes = MemoryContainer::seal(plain, password, 1);
    // Flips body byte 1234: with counter mode and no check on the body, the flip passes straight
    // through to plaintext byte 1234.
    bytes[92 + 1234] ^= 0x10;
    const std::string container = make("a.txt.encrypted", bytes);
    EXPECT_EQ(Service::decryptFile(container, {}, password), dir.file("a.txt"));
    Bytes expected = plain;
    expected[1234] ^= 0x10;
    EXPECT_EQ(readFile(dir.file("a.txt")), expected);
}

TEST_F(EncryptDecrypt, ADamagedVersionTwoContainerDecryptsToNothing) {
    const Bytes plain = randomData(2 * MiB + 3000);
    const std::string container =
        make("a.txt.encrypted", MemoryContainer::seal(plain, password, 2));
    const Bytes valid = readFile(container);
    // Each change must stop decryption before any output appears. The cases include header bytes
    // (reserved byte 70, nonce byte 60) and a cut to 92 + MiB + 32 bytes, which looks like one
    // whole chunk plus a MAC. The added chunk is inserted before the trailing 32 bytes.
    const struct {
        const char* what;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"flipped body byte", [](Bytes& b) { b[92 + MiB + 5] ^= 0x01; }},
        {"flipped first body byte", [](Bytes& b) { b[92] ^= 0x80; }},
        {"flipped MAC byte", [](Bytes& b) { b.back() ^= 0x01; }},
        {"changed reserved header byte", [](Bytes& b) { b[70] = 1; }},
        {"changed nonce", [](Bytes& b) { b[60] ^= 1; }},
        {"cut by one byte", [](Bytes& b) { b.pop_back(); }},
        {"cut at a chunk boundary", [](Bytes& b) { b.resize(92 + MiB + 32); }},
        {"cut to the header and a MAC's length", [](Bytes& b) { b.resize(92 + 32); }},
        {"extended by one byte", [](Bytes& b) { b.push_back(0); }},
        {"extended by a chunk", [](Bytes& b) { b.insert(b.end() - 32, MiB, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = valid;
        c.damage(bytes);
        expectDecryptsToNothing(container, bytes, dir.file("a.txt"));
        // The header alone still answers for the password.
        EXPECT_TRUE(Service::validatePassword(container, password) ||
                    std::string(c.what) == "changed reserved header byte" ||
                    std::string(c.what) == "changed nonce");
    }
    // With the valid bytes restored, decryption succeeds, so the failures above came from the
    // damage alone.
    writeFile(container, valid);
    EXPECT_EQ(Service::decryptFile(container, {}, password), dir.file("a.txt"));
    EXPECT_EQ(readFile(dir.file("a.txt")), plain);
}

// Every chunk is sealed on its own, bound to the header, its place and whether it is the last:
// no change, reordering, loss, repetition, cut or addition of chunks goes unnoticed.
TEST_F(EncryptDecrypt, ADamagedContainerDecryptsToNothing) {
    const Bytes plain = randomData(2 * MiB + 3000);
    const std::string container = Service::encryptFile(make("a.txt", plain), {}, password);
    const Bytes valid = readFile(container);
    ASSERT_EQ(valid[5], 3);
    // A second container of the same plaintext and password; its own salt and nonce make its
    // chunks foreign to the first.
    const Bytes other = readFile(Service::encryptFile(make("b.txt", plain), {}, password));
    // Chunk k starts after the header and k earlier chunks of MiB ciphertext plus a 16-byte tag
    // each; for 2 MiB + 3000 bytes the third and last chunk is 3016 bytes long.
    const auto chunkAt = [](std::size_t k) { return static_cast<long>(92 + k * (MiB + 16)); };
    const auto chunkOf = [&](const Bytes& b, std::size_t k) {
        // The end is clamped so that the short last chunk can be taken as well.
        return Bytes(b.begin() + chunkAt(k), std::min(b.end(), b.begin() + chunkAt(k + 1)));
    };
    // Each change alters bytes, the order of chunks, their count, or the length. One cut leaves 92
    // + 16 bytes, which could pass for a lone empty last chunk.
    const struct {
        const char* what;
        std::function<void(Bytes&)> damage;
    } cases[] = {
        {"flipped byte in the first chunk", [&](Bytes& b) { b[chunkAt(0) + 7] ^= 0x01; }},
        {"flipped byte in a middle chunk", [&](Bytes& b) { b[chunkAt(1) + MiB - 1] ^= 0x40; }},
        {"flipped byte in the last chunk", [&](Bytes& b) { b[chunkAt(2)] ^= 0x80; }},
        {"flipped tag byte of a middle chunk", [&](Bytes& b) { b[chunkAt(1) + MiB + 3] ^= 1; }},
        {"flipped tag byte of the last chunk", [](Bytes& b) { b.back() ^= 0x01; }},
        {"changed reserved header byte", [](Bytes& b) { b[70] = 1; }},
        {"changed nonce", [](Bytes& b) { b[60] ^= 1; }},
        {"swapped chunks",
         [&](Bytes& b) {
             std::swap_ranges(b.begin() + chunkAt(0), b.begin() + chunkAt(1),
                              b.begin() + chunkAt(1));
         }},
        {"dropped middle chunk",
         [&](Bytes& b) { b.erase(b.begin() + chunkAt(1), b.begin() + chunkAt(2)); }},
        {"duplicated first chunk",
         [&](Bytes& b) {
             const Bytes first = chunkOf(b, 0);
             b.insert(b.begin() + chunkAt(1), first.begin(), first.end());
         }},
        {"chunk of another container with the same password",
         [&](Bytes& b) {
             const Bytes foreign = chunkOf(other, 1);
             std::copy(foreign.begin(), foreign.end(), b.begin() + chunkAt(1));
         }},
        {"cut at a chunk boundary",
         [&](Bytes& b) { b.resize(static_cast<std::size_t>(chunkAt(2))); }},
        {"cut after the first chunk",
         [&](Bytes& b) { b.resize(static_cast<std::size_t>(chunkAt(1))); }},
        {"cut inside the last tag", [](Bytes& b) { b.resize(b.size() - 5); }},
        {"cut to an empty last chunk", [](Bytes& b) { b.resize(92 + 16); }},
        {"extended by one byte", [](Bytes& b) { b.push_back(0); }},
        {"extended by a copy of the last chunk",
         [&](Bytes& b) {
             const Bytes last = chunkOf(b, 2);
             b.insert(b.end(), last.begin(), last.end());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = valid;
        c.damage(bytes);
        expectDecryptsToNothing(container, bytes, dir.file("a.txt"));
        // The in-memory reader must reject exactly the same bytes.
        EXPECT_THROW((void)MemoryContainer::open(bytes, password), FormatError);
    }
    writeFile(container, valid);
    // The failed runs left a random file at the output name; removing it lets the restored
    // container's output be checked on its own.
    fs::remove(dir.file("a.txt"));
    EXPECT_EQ(Service::decryptFile(container, {}, password), dir.file("a.txt"));
    EXPECT_EQ(readFile(dir.file("a.txt")), plain);
}

TEST_F(EncryptDecrypt, RekeyRewritesEveryVersionAsVersionThree) {
    const Bytes plain = randomData(MiB + 777);
    for (const int version : {1, 2, 3}) {
        SCOPED_TRACE(version);
        const std::string container =
            make("r.bin.encrypted",
                 MemoryContainer::seal(plain, "old", static_cast<std::uint8_t>(version)));
#ifndef _WIN32
        ::chmod(container.c_str(), 0640);
#endif
        // A wrong old password fails with the same message as decryption does.
        EXPECT_EQ(failureOf<GeneralError>([&] { Service::rekeyFile(container, "wrong", "new"); }),
                  "Invalid password. Please check your password and try again.");
        Service::rekeyFile(container, "old", "new");
        const Bytes rekeyed = readFile(container);
        EXPECT_EQ(rekeyed[5], 3);
        // The rewrite is in version 3 whatever the source version, so its size follows the
        // per-chunk tags of new containers.
        EXPECT_EQ(rekeyed.size(), containerSize(plain.size()));
#ifndef _WIN32
        EXPECT_EQ(fs::status(container).permissions(), fs::perms(0640));
#endif
        EXPECT_FALSE(Service::validatePassword(container, "old"));
        EXPECT_EQ(MemoryContainer::open(rekeyed, "new"), plain);
        // The same password again gives a fresh salt and nonce.
        Service::rekeyFile(container, "new", "new");
        EXPECT_NE(readFile(container), rekeyed);
        EXPECT_EQ(MemoryContainer::open(readFile(container), "new"), plain);
        // The rewrite leaves no working file or extra file beside the container.
        EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"r.bin.encrypted"});
        fs::remove(container);
    }
    // A damaged container is never rewritten into a valid-looking one.
    for (const int version : {2, 3}) {
        SCOPED_TRACE(version);
        Bytes damaged = MemoryContainer::seal(plain, "old", static_cast<std::uint8_t>(version));
        // Offset MiB + 100 lies in the body for both versions, well past the header.
        damaged[MiB + 100] ^= 1;
        const std::string container = make("d.encrypted", damaged);
        // Rekeying refuses the damaged body with the decryption message and leaves the container
        // byte for byte as it was.
        EXPECT_EQ(failureOf<FormatError>([&] { Service::rekeyFile(container, "old", "new"); }),
                  "The file is damaged or was changed; nothing was decrypted");
        EXPECT_EQ(readFile(container), damaged);
        EXPECT_FALSE(hasWorkingFiles());
    }
}

TEST_F(EncryptDecrypt, CancellationRemovesTheWorkingFileAndKeepsEverythingElse) {
    const Bytes plain = randomData(3 * MiB);
    const std::string input = make("a.txt", plain);
    const std::string container = Service::encryptFile(input, {}, password);
    const Bytes containerBytes = readFile(container);
    const Bytes otherInput = randomData(100, 9);
    // Replacing the input gives decryption an existing target, which must survive the cancelled
    // run unchanged.
    writeFile(input, otherInput);

    for (const bool encrypting : {true, false}) {
        SCOPED_TRACE(encrypting ? "encrypt" : "decrypt");
        int asked = 0;
        // Answers false on the first query and true on every later one, so each operation is
        // stopped after it has started.
        const CancellationQuery cancelOnSecondAsk = [&] { return ++asked >= 2; };
        EXPECT_EQ(failureOf<GeneralError>([&] {
                      if (encrypting) {
                          (void)Service::encryptFile(make("b.txt", plain), {}, password,
                                                     cancelOnSecondAsk);
                      } else {
                          (void)Service::decryptFile(container, {}, password, cancelOnSecondAsk);
                      }
                  }),
                  "Operation cancelled by user");
        EXPECT_FALSE(hasWorkingFiles());
        EXPECT_EQ(readFile(container), containerBytes);
        EXPECT_EQ(readFile(input), otherInput) << "an existing output is never touched";
    }
    // A cancelled encryption leaves no container behind either.
    EXPECT_FALSE(fs::exists(dir.file("b.txt.encrypted")));
}

TEST_F(EncryptDecrypt, AnInputThatChangesSizeWhileEncryptedLeavesNoContainer) {
    // The shrink happens at the first report below one half, after the first of three chunks, and
    // cuts the file to MiB + 10 bytes; the growth happens at the final report of 1.0.
    const struct {
        std::string name;
        std::string message;
        std::function<void(const std::string&, double)> change;
    } cases[] = {
        {"shrinks", "Input file shrank while it was being processed",
         [](const std::string& path, double fraction) {
             if (fraction < 0.5) {
                 fs::resize_file(path, MiB + 10);
             }
         }},
        {"grows", "Input file grew while it was being processed",
         [](const std::string& path, double fraction) {
             if (fraction == 1.0) {
                 std::ofstream(path, std::ios::app) << "more";
             }
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = make(c.name, randomData(3 * MiB));
        EXPECT_EQ(failureOf<FileSystemError>([&] {
                      (void)Service::encryptFile(
                          input, [&](double f) { c.change(input, f); }, password);
                  }),
                  c.message);
        // Neither a container nor a working file survives the detected change.
        EXPECT_FALSE(fs::exists(input + ".encrypted"));
        EXPECT_FALSE(hasWorkingFiles());
    }
}

TEST_F(EncryptDecrypt, ASecondOperationOnTheSameFileIsRefusedWhileTheFirstRuns) {
    const Bytes plain = randomData(3 * MiB);
    const std::string input = make("a.txt", plain);
    std::string nested;
    // The progress callback runs while the first operation holds its working file.
    const std::string output = Service::encryptFile(
        input,
        [&](double) {
            // Only the first report starts a nested call; once failureOf has stored a message,
            // later reports skip it.
            if (nested.empty()) {
                nested = failureOf<FileSystemError>(
                    [&] { (void)Service::encryptFile(input, {}, password); });
            }
        },
        password);
    // The nested call is refused while the outer one runs, and the outer one still completes and
    // round-trips.
    EXPECT_EQ(nested, "The file is already being processed by another operation");
    EXPECT_EQ(Service::decryptFile(output, {}, password), input);
    EXPECT_EQ(readFile(input), plain);
    EXPECT_FALSE(hasWorkingFiles());

    // A working file left by a crash holds no lock and does not stand in the way.
    writeFile(input + ".encrypting", std::string("left over"));
    // The call succeeds despite the leftover, and no working file remains afterwards.
    EXPECT_EQ(Service::encryptFile(input, {}, password), output);
    EXPECT_FALSE(hasWorkingFiles());
}
