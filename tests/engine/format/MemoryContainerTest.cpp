/*
 * Checks that MemoryContainer::seal and open agree with the file operations of
 * AdvancedEncryptionService on one container layout: a 92-byte header that starts with the magic
 * "CRYPT" and a version byte, followed by the body. Sealed bytes written to disk decrypt with
 * decryptFile, and files made by encryptFile open in memory. Versions 1 and 2 must still open.
 * Each kind of bad input must fail with the same EngineError text the file operations give, and
 * decryptToMemory must leave no plaintext file behind.
 */
#include "engine/format/MemoryContainer.h"
#include "engine/base/EngineError.h"
#include "engine/format/AdvancedEncryptionService.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace selvarin::engine;
using namespace selvarin::testing;

TEST(MemoryContainer, SealedBytesAreAContainerTheFileOperationsOpen) {
    TempDir dir;
    for (const std::size_t size : {std::size_t{0}, std::size_t{57}, std::size_t{1'048'576 + 3}}) {
        const Bytes plain = randomData(size, 3);
        const auto sealed = MemoryContainer::seal(plain, "record key");
        // Version 3 adds 16 bytes for each started 1 MiB chunk, and at least one chunk even when
        // empty: 0 bytes gives 92+0+16 = 108 and 57 gives 165. For 1,048,579 bytes,
        // (1,048,579+1,048,575)/1,048,576 = 2 chunks, so the total is 92+1,048,579+32 = 1,048,703.
        const std::size_t chunks = std::max<std::size_t>(1, (size + 1'048'575) / 1'048'576);
        ASSERT_EQ(sealed.size(), 92 + size + 16 * chunks);
        // Offset 5 holds the version, and seal without a version argument writes 3.
        EXPECT_EQ(sealed[5], 3);
        EXPECT_EQ(std::string(sealed.begin(), sealed.begin() + 5), "CRYPT");
        EXPECT_EQ(MemoryContainer::open(sealed, "record key"), plain);

        const std::string path = dir.file("record.encrypted");
        writeFile(path, sealed);
        // decryptFile returns the path without its ".encrypted" suffix and writes the plaintext
        // there.
        EXPECT_EQ(AdvancedEncryptionService::decryptFile(path, {}, "record key"),
                  dir.file("record"));
        EXPECT_EQ(readFile(dir.file("record")), plain);
        EXPECT_EQ(MemoryContainer::open(readFile(AdvancedEncryptionService::encryptFile(
                                            dir.file("record"), {}, "record key")),
                                        "record key"),
                  plain);
    }
}

TEST(MemoryContainer, OpeningFailsWithTheFileMessages) {
    const auto sealed = MemoryContainer::seal(Bytes{1, 2, 3}, "k");
    auto messageOf = [](const std::function<void()>& action) -> std::string {
        try {
            action();
        } catch (const EngineError& error) {
            return error.text();
        }
        return "(no error)";
    };
    EXPECT_EQ(messageOf([&] { (void)MemoryContainer::open(sealed, "K"); }),
              "Exception: Invalid password. Please check your password and try again.");
    // One byte short of the 92-byte header.
    EXPECT_EQ(messageOf([&] { (void)MemoryContainer::open(std::span(sealed).first(91), "k"); }),
              "FormatException: File too small to be valid encrypted file");
    Bytes garbage(sealed.begin(), sealed.end());
    // Breaks the magic, which gives the format message rather than the password one.
    garbage[1] = 'X';
    EXPECT_EQ(messageOf([&] { (void)MemoryContainer::open(garbage, "k"); }),
              "FormatException: Invalid file format");
    // A damaged record is refused before its bytes are deciphered, let alone parsed.
    for (const std::size_t at : {std::size_t{92}, sealed.size() - 1}) {
        Bytes damaged(sealed.begin(), sealed.end());
        // Flips one bit at the first body byte and at the container's last byte.
        damaged[at] ^= 0x40;
        EXPECT_EQ(messageOf([&] { (void)MemoryContainer::open(damaged, "k"); }),
                  "FormatException: The file is damaged or was changed; nothing was decrypted");
    }
}

TEST(MemoryContainer, OlderVersionsStillOpen) {
    const Bytes plain = randomData(5000, 4);
    const struct {
        std::uint8_t version;
        std::size_t overhead;
    } cases[] = {{1, 0}, {2, 32}};
    for (const auto& c : cases) {
        const auto old = MemoryContainer::seal(plain, "k", c.version);
        // Version 1 adds nothing to the body and version 2 adds a fixed 32 bytes, whatever the
        // plaintext length.
        ASSERT_EQ(old.size(), 92 + plain.size() + c.overhead);
        EXPECT_EQ(old[5], c.version);
        EXPECT_EQ(MemoryContainer::open(old, "k"), plain);
    }
}

TEST(MemoryContainer, ContainerFilesDecryptIntoMemoryAndNowhereElse) {
    TempDir dir;
    const std::string path = dir.file("photo.png.encrypted");
    auto contentOf = [&] {
        const SecureBytes plain = AdvancedEncryptionService::decryptToMemory(path, "k");
        // Copies out of SecureBytes so the result compares with plain Bytes.
        return Bytes(plain.data(), plain.data() + plain.size());
    };
    for (const std::uint8_t version : {std::uint8_t{1}, std::uint8_t{2}}) {
        for (const std::size_t size : {std::size_t{0}, std::size_t{1'048'576 + 3}}) {
            const Bytes plain = randomData(size, 5);
            writeFile(path, MemoryContainer::seal(plain, "k", version));
            EXPECT_EQ(contentOf(), plain) << int(version) << " " << size;
            // The folder holds only the container afterwards, so no plaintext file was written.
            EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"photo.png.encrypted"});
        }
    }

    const auto sealed = MemoryContainer::seal(randomData(3000, 6), "k");
    auto failureWith = [&](const Bytes& container, const std::string& key) -> std::string {
        writeFile(path, container);
        try {
            (void)AdvancedEncryptionService::decryptToMemory(path, key);
        } catch (const EngineError& error) {
            return error.text();
        }
        return "(no error)";
    };
    EXPECT_EQ(failureWith(sealed, "K"),
              "Exception: Invalid password. Please check your password and try again.");
    // 100 bytes reach past the header yet are still refused as too small.
    EXPECT_EQ(failureWith(Bytes(sealed.begin(), sealed.begin() + 100), "k"),
              "FormatException: File too small to be valid encrypted file");
    for (const std::size_t at : {std::size_t{92}, std::size_t{2000}, sealed.size() - 1}) {
        Bytes damaged = sealed;
        damaged[at] ^= 0x01;
        EXPECT_EQ(failureWith(damaged, "k"),
                  "FormatException: The file is damaged or was changed; nothing was decrypted")
            << at;
    }
}
