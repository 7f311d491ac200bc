/*
 * Pins the container format byte by byte: per-chunk nonce derivation, the 92-byte header layout
 * and what parsing accepts or rejects. It then checks a real encrypted file against the openssl
 * command-line tool. sampleHeader fills the salt, tag and nonce with distinct values, so every
 * header offset can be told apart. The openssl test rebuilds the key, the verification tag and
 * both chunk ciphertexts from fields read at those offsets.
 */
#include "engine/ContainerFormat.h"
#include "engine/AdvancedEncryptionService.h"
#include "engine/EngineError.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

using namespace selvarin::engine;
using namespace selvarin::testing;
namespace format = selvarin::engine::format;

namespace {

// Callers pass 24 hex digits, which fill the 12-byte nonce.
detail::SecureNonce nonceFrom(const std::string& hex) {
    detail::SecureNonce nonce;
    const auto bytes = fromHex(hex);
    std::copy(bytes.begin(), bytes.end(), nonce.bytes.begin());
    return nonce;
}

// Salt bytes run 0xA0, 0xA1, … and tag bytes 0, 1, … 31, so an offset in the header shows which
// field and index landed there.
detail::HeaderBytes sampleHeader() {
    detail::Salt salt{};
    detail::Tag tag{};
    for (std::size_t i = 0; i < salt.size(); ++i) {
        salt[i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    for (std::size_t i = 0; i < tag.size(); ++i) {
        tag[i] = static_cast<std::uint8_t>(i);
    }
    return detail::createHeaderCtr(nonceFrom("0102030405060708090a0b0c"), salt, tag);
}

// Only exceptions of type Error are caught; any other type propagates and fails the test.
template <typename Error> std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& error) {
        return error.message();
    }
    return "(no error)";
}

// openssl's command-line tools print hex in upper case, sometimes with colons.
std::string normalisedHex(const std::string& text) {
    std::string hex;
    for (const char c : text) {
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            hex.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
    }
    return hex;
}

} // namespace

TEST(ContainerFormat, ChunkNoncesXorTheBigEndianIndexIntoTheLastFourBytes) {
    const auto base = nonceFrom("00112233445566778899aabb");
    // The index is XORed big-endian into bytes 8 to 11. For chunk 258 = 0x00000102, 0x8899aabb
    // becomes 0x8899abb9, and 0xFFFFFFFF flips all four bytes to 0x77665544.
    const struct {
        std::uint32_t chunk;
        std::string expected;
    } cases[] = {
        {0, "00112233445566778899aabb"},          {1, "00112233445566778899aaba"},
        {258, "00112233445566778899abb9"},        {0x01020304, "0011223344556677899ba9bf"},
        {0xFFFFFFFF, "001122334455667777665544"},
    };
    for (const auto& c : cases) {
        const auto nonce = detail::createChunkNonce(base, c.chunk);
        EXPECT_EQ(toHex(nonce.bytes.data(), nonce.bytes.size()), c.expected) << c.chunk;
    }
}

TEST(ContainerFormat, HeaderLayoutAndRoundTrip) {
    const auto header = sampleHeader();
    // Layout: magic 0–4, version 5, mode 6, reserved 7, tag 8–39, salt 40–55, nonce 56–67, zero
    // padding 68–91.
    ASSERT_EQ(header.size(), 92u);
    EXPECT_EQ(std::string(header.begin(), header.begin() + 5), "CRYPT");
    EXPECT_EQ(header[5], 1);
    EXPECT_EQ(header[6], 1);
    EXPECT_EQ(header[7], 0);
    EXPECT_EQ(header[8], 0x00);
    EXPECT_EQ(header[39], 31);
    EXPECT_EQ(header[40], 0xA0);
    EXPECT_EQ(header[56], 0x01);
    EXPECT_EQ(header[67], 0x0c);
    EXPECT_TRUE(std::all_of(header.begin() + 68, header.end(), [](auto b) { return b == 0; }));

    // Changing the reserved byte and the padding must not change what parseHeader returns.
    auto changed = header;
    changed[7] = 0xFF; // reserved bytes are never interpreted
    std::fill(changed.begin() + 68, changed.end(), 0x5A);
    const auto parsed = detail::parseHeader(changed);
    EXPECT_EQ(parsed.mode, 1);
    EXPECT_EQ(parsed.salt[0], 0xA0);
    EXPECT_EQ(parsed.tag[31], 31);
    EXPECT_EQ(toHex(parsed.nonce.bytes.data(), 12), "0102030405060708090a0b0c");
}

// Mode is only carried through by parseHeader; version and magic are the checks that reject a
// header.
TEST(ContainerFormat, ParsingRejectsWrongMagicAndVersionButNotMode) {
    auto header = sampleHeader();
    header[6] = 2;
    EXPECT_EQ(detail::parseHeader(header).mode, 2);

    auto version2 = sampleHeader();
    version2[5] = 2;
    EXPECT_EQ(messageOf<FormatError>([&] { (void)detail::parseHeader(version2); }),
              "Unsupported file version: 2");

    auto badMagic = sampleHeader();
    badMagic[0] = 'X';
    EXPECT_EQ(messageOf<FormatError>([&] { (void)detail::parseHeader(badMagic); }),
              "Invalid file format");
}

// Each character must be printable ASCII other than a space.
TEST(ContainerFormat, VerificationLabelIsTwentyFourAscii) {
    EXPECT_EQ(format::verificationLabel.size(), 24u);
    EXPECT_TRUE(std::all_of(format::verificationLabel.begin(), format::verificationLabel.end(),
                            [](char c) { return c > 0x20 && c < 0x7F; }));
}

// Re-derives key, tag and both chunks of a real container with the openssl command-line tool, so
// the format is checked against an implementation other than ours.
TEST(ContainerFormat, ContainerMatchesOpensslCommandLine) {
    if (runCommand("openssl version >/dev/null 2>&1").status != 0) {
        GTEST_SKIP() << "the openssl command is not installed";
    }
    TempDir dir;
    const std::string password = "pässword 1";
    // One full chunk plus 1000 bytes, so the file has a second, partial chunk with its own nonce.
    const auto plain = randomData(format::chunkSize + 1000, 7);
    const std::string input = dir.file("plain.bin");
    writeFile(input, plain);
    const std::string container = AdvancedEncryptionService::encryptFile(input, {}, password);
    const auto bytes = readFile(container);
    // The output is exactly the header plus the plaintext length, so each chunk's ciphertext sits
    // at 92 plus its plaintext offset.
    ASSERT_EQ(bytes.size(), 92 + plain.size());

    const std::string saltHex = toHex(bytes.data() + 40, 16);
    const std::string nonceHex = toHex(bytes.data() + 56, 12);
    const std::string tagHex = toHex(bytes.data() + 8, 32);
    const std::string passwordFile = dir.file("password");
    writeFile(passwordFile, password);

    // The key must come from PBKDF2-HMAC-SHA256 with the header's salt, 100000 iterations and a
    // 32-byte length. The non-ASCII password checks that the same bytes reach both sides.
    const auto keyResult = runCommand(
        "openssl kdf -keylen 32 -kdfopt digest:SHA256 -kdfopt pass:" + shellQuote(password) +
        " -kdfopt hexsalt:" + saltHex + " -kdfopt iter:100000 PBKDF2");
    ASSERT_EQ(keyResult.status, 0);
    const std::string keyHex = normalisedHex(keyResult.output);
    ASSERT_EQ(keyHex.size(), 64u);

    const std::string labelFile = dir.file("label");
    writeFile(labelFile, std::string(format::verificationLabel));
    // The HMAC key is the password's bytes followed by the salt. The message is the label, and the
    // result must equal header bytes 8–39.
    const std::string macKeyHex =
        toHex(reinterpret_cast<const std::uint8_t*>(password.data()), password.size()) + saltHex;
    const auto tagResult = runCommand("openssl mac -digest SHA256 -macopt hexkey:" + macKeyHex +
                                      " -in " + shellQuote(labelFile) + " HMAC");
    ASSERT_EQ(tagResult.status, 0);
    EXPECT_EQ(normalisedHex(tagResult.output), tagHex);

    // Chunk 0 is encrypted under the base nonce itself, since index 0 XORs to no change; chunk 1
    // uses the derived nonce.
    const struct {
        std::size_t offset;
        std::size_t length;
        std::string nonceHex;
    } chunks[] = {
        {0, format::chunkSize, nonceHex},
        {format::chunkSize, 1000,
         toHex(detail::createChunkNonce(nonceFrom(nonceHex), 1).bytes.data(), 12)},
    };
    for (const auto& chunk : chunks) {
        const std::string chunkFile = dir.file("chunk");
        const std::string cipherFile = dir.file("chunk.enc");
        writeFile(chunkFile, Bytes(plain.begin() + static_cast<long>(chunk.offset),
                                   plain.begin() + static_cast<long>(chunk.offset + chunk.length)));
        // The IV is the 12-byte chunk nonce followed by a zero 32-bit counter, so AES-CTR restarts
        // at counter 0 for every chunk.
        const auto result =
            runCommand("openssl enc -aes-256-ctr -K " + keyHex + " -iv " + chunk.nonceHex +
                       "00000000 -in " + shellQuote(chunkFile) + " -out " + shellQuote(cipherFile));
        ASSERT_EQ(result.status, 0);
        const auto expected = readFile(cipherFile);
        const Bytes actual(bytes.begin() + 92 + static_cast<long>(chunk.offset),
                           bytes.begin() + 92 + static_cast<long>(chunk.offset + chunk.length));
        EXPECT_EQ(actual, expected) << "chunk at " << chunk.offset;
    }
    // Chunk 1 uses the base nonce with its last byte XOR 1.
    EXPECT_EQ(chunks[1].nonceHex.substr(0, 22), nonceHex.substr(0, 22));
}
