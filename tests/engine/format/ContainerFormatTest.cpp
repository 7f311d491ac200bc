/*
 * Checks the container layout piece by piece: how chunk nonces come from the header nonce, where
 * each header field sits and what parsing rejects, and how version 2 keys and tags are derived. It
 * also checks real containers of versions 1 to 3 against the openssl command-line tool,
 * recomputing their keys, tags, MAC and chunk ciphertexts. Small helpers build nonces from hex,
 * make a fixed sample header and turn thrown errors into messages. The openssl helpers write their
 * input to temporary files and reduce the tool's output to lower-case hex.
 */
#include "engine/format/ContainerFormat.h"
#include "engine/base/EngineError.h"
#include "engine/format/AdvancedEncryptionService.h"
#include "engine/format/MemoryContainer.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

using namespace selvarin::engine;
using namespace selvarin::testing;
namespace format = selvarin::engine::format;

namespace {

// Copies the decoded bytes into the front of the nonce; a 24-digit hex string fills all 12 bytes
// used below.
detail::SecureNonce nonceFrom(const std::string& hex) {
    detail::SecureNonce nonce;
    const auto bytes = fromHex(hex);
    std::copy(bytes.begin(), bytes.end(), nonce.bytes.begin());
    return nonce;
}

// Salt bytes run 0xA0, 0xA1, … and tag bytes run 0, 1, …, so the layout test can find each field's
// position from its first or last byte.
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

// Returns the message of an Error thrown by the action, or "(no error)" if the action returns
// normally; an exception of any other type passes through to the test.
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
        // Every character that is not a hex digit, such as a colon, space or newline, is dropped.
        if (std::isxdigit(static_cast<unsigned char>(c))) {
            hex.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
        }
    }
    return hex;
}

} // namespace

// The cases show the index XORed big-endian into bytes 8 to 11 of the nonce. For example, 258 is
// 0x00000102, so 8899aabb becomes 8899abb9, and 0xFFFFFFFF inverts all four bytes.
TEST(ContainerFormat, ChunkNoncesXorTheBigEndianIndexIntoTheLastFourBytes) {
    const auto base = nonceFrom("00112233445566778899aabb");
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

// Here the index is XORed big-endian into bytes 7 to 10 and the last flag into byte 11. Chunk 258
// marked last XORs 00010201 into the final four bytes, turning 8899aabb into 8898a8ba, while chunk
// 0 not marked last equals the base nonce.
TEST(ContainerFormat, SealedChunkNoncesTakeTheIndexAndTheLastFlag) {
    const auto base = nonceFrom("00112233445566778899aabb");
    const struct {
        std::uint32_t chunk;
        bool last;
        std::string expected;
    } cases[] = {
        {0, false, "00112233445566778899aabb"},
        {0, true, "00112233445566778899aaba"},
        {1, false, "00112233445566778899abbb"},
        {258, true, "00112233445566778898a8ba"},
        {0x01020304, false, "00112233445566768a9aaebb"},
        {0xFFFFFFFF, true, "0011223344556688776655ba"},
    };
    for (const auto& c : cases) {
        const auto nonce = detail::createSealedChunkNonce(base, c.chunk, c.last);
        EXPECT_EQ(toHex(nonce.bytes.data(), nonce.bytes.size()), c.expected) << c.chunk;
    }
}

TEST(ContainerFormat, HeaderLayoutAndRoundTrip) {
    const auto header = sampleHeader();
    // The checks below give the layout: magic at 0–4, version at 5, mode at 6, a reserved byte at
    // 7, the 32-byte tag at 8–39, the 16-byte salt at 40–55, the 12-byte nonce at 56–67, and 24
    // reserved zero bytes up to 92.
    ASSERT_EQ(header.size(), 92u);
    EXPECT_EQ(std::string(header.begin(), header.begin() + 5), "CRYPT");
    EXPECT_EQ(header[5], 3);
    EXPECT_EQ(header[6], 1);
    EXPECT_EQ(header[7], 0);
    EXPECT_EQ(header[8], 0x00);
    EXPECT_EQ(header[39], 31);
    EXPECT_EQ(header[40], 0xA0);
    EXPECT_EQ(header[56], 0x01);
    EXPECT_EQ(header[67], 0x0c);
    EXPECT_TRUE(std::all_of(header.begin() + 68, header.end(), [](auto b) { return b == 0; }));

    auto changed = header;
    changed[7] = 0xFF; // reserved bytes are never interpreted
    // Filling the trailing reserved bytes with 0x5A shows that parsing ignores them as well.
    std::fill(changed.begin() + 68, changed.end(), 0x5A);
    const auto parsed = detail::parseHeader(changed);
    EXPECT_EQ(parsed.version, 3);
    EXPECT_EQ(parsed.mode, 1);
    EXPECT_EQ(parsed.salt[0], 0xA0);
    EXPECT_EQ(parsed.tag[31], 31);
    EXPECT_EQ(toHex(parsed.nonce.bytes.data(), 12), "0102030405060708090a0b0c");
}

TEST(ContainerFormat, ParsingRejectsWrongMagicAndVersionButNotMode) {
    auto header = sampleHeader();
    // An unknown mode still parses; the file service's decryption is what refuses it, with its own
    // message.
    header[6] = 2;
    EXPECT_EQ(detail::parseHeader(header).mode, 2);

    for (const std::uint8_t readable : {1, 2, 3}) {
        auto known = sampleHeader();
        known[5] = readable;
        EXPECT_EQ(detail::parseHeader(known).version, readable);
    }
    // Versions 0, 4 and 255 lie just below and just above the readable range 1–3, and at the
    // byte's maximum.
    for (const std::uint8_t unknown : {0, 4, 255}) {
        auto other = sampleHeader();
        other[5] = unknown;
        EXPECT_EQ(messageOf<FormatError>([&] { (void)detail::parseHeader(other); }),
                  "Unsupported file version: " + std::to_string(unknown));
    }

    auto badMagic = sampleHeader();
    badMagic[0] = 'X';
    EXPECT_EQ(messageOf<FormatError>([&] { (void)detail::parseHeader(badMagic); }),
              "Invalid file format");
}

TEST(ContainerFormat, VerificationLabelIsTwentyFourAscii) {
    EXPECT_EQ(format::verificationLabel.size(), 24u);
    EXPECT_TRUE(std::all_of(format::verificationLabel.begin(), format::verificationLabel.end(),
                            [](char c) { return c > 0x20 && c < 0x7F; }));
}

// The version 2 tag costs the key derivation and is not the version 1 HMAC of password and salt;
// its three derived values differ from each other and from the PBKDF2 output.
TEST(ContainerFormat, VersionTwoTagIsDerivedFromTheKeyDerivation) {
    const detail::Salt salt = detail::generateSecureSalt();
    const detail::VersionTwoKeys keys = detail::deriveVersionTwoKeys("pw", salt);
    const SecureBytes derived = detail::deriveKeyFromPassword("pw", salt);
    const Bytes master(derived.data(), derived.data() + derived.size());
    const Bytes tag(keys.tag.begin(), keys.tag.end());
    const Bytes body(keys.bodyKey.data(), keys.bodyKey.data() + keys.bodyKey.size());
    const Bytes mac(keys.macKey.data(), keys.macKey.data() + keys.macKey.size());
    const auto oldTag = detail::generatePasswordHash("pw", salt);
    EXPECT_NE(tag, Bytes(oldTag.begin(), oldTag.end()));
    // Compares all four values pairwise, skipping a value compared with itself by address, so
    // every distinct pair must differ.
    for (const Bytes* one : {&master, &tag, &body, &mac}) {
        for (const Bytes* other : {&master, &tag, &body, &mac}) {
            EXPECT_TRUE(one == other || *one != *other);
        }
    }
    detail::FileHeader header;
    header.version = 2;
    header.salt = salt;
    header.tag = keys.tag;
    // passwordMatches picks the derivation from header.version: the version 1 hash is refused
    // under version 2 and accepted once the version is set to 1.
    EXPECT_TRUE(detail::passwordMatches(header, "pw"));
    EXPECT_FALSE(detail::passwordMatches(header, "pw "));
    header.tag = oldTag;
    EXPECT_FALSE(detail::passwordMatches(header, "pw"));
    header.version = 1;
    EXPECT_TRUE(detail::passwordMatches(header, "pw"));
}

namespace {

std::string opensslHmac(const std::string& keyHex, const std::string& file) {
    // Uses EXPECT rather than ASSERT because gtest's fatal assertions only compile in functions
    // returning void.
    const auto result = runCommand("openssl mac -digest SHA256 -macopt hexkey:" + keyHex + " -in " +
                                   shellQuote(file) + " HMAC");
    EXPECT_EQ(result.status, 0);
    return normalisedHex(result.output);
}

// HKDF-Expand to one block, as the format states it: HMAC(derived, label || 0x01).
std::string opensslExpand(const TempDir& dir, const std::string& derivedHex,
                          std::string_view label) {
    const std::string file = dir.file("label");
    writeFile(file, std::string(label) + '\x01');
    return opensslHmac(derivedHex, file);
}

} // namespace

// Re-derives keys, tags, MAC and both chunks of real containers of every version with the
// openssl command-line tool, so the format is checked against an implementation other than ours.
// A version 3 chunk's ciphertext is the GCM keystream, which is counter mode from block 2 of
// its nonce; its tag is checked by the GCM known answer and by opening.
TEST(ContainerFormat, ContainersMatchOpensslCommandLine) {
    // Checking for the tool first turns its absence into a skip rather than a failure.
    if (runCommand("openssl version >/dev/null 2>&1").status != 0) {
        GTEST_SKIP() << "the openssl command is not installed";
    }
    TempDir dir;
    const std::string password = "pässword 1";
    // chunkSize plus 1000 bytes gives one full chunk and one partial last chunk, so both the chunk
    // index and the last flag take effect.
    const auto plain = randomData(format::chunkSize + 1000, 7);
    const std::string input = dir.file("plain.bin");
    writeFile(input, plain);
    for (const int version : {1, 2, 3}) {
        SCOPED_TRACE(version);
        const std::string container = dir.file("plain.bin.encrypted");
        // Only version 3 comes from the file service, which covers encryptFile too; versions 1 and
        // 2 are made through seal with an explicit version.
        if (version == 3) {
            ASSERT_EQ(AdvancedEncryptionService::encryptFile(input, {}, password), container);
        } else {
            writeFile(container,
                      MemoryContainer::seal(plain, password, static_cast<std::uint8_t>(version)));
        }
        const auto bytes = readFile(container);
        // The expected size is the 92-byte header plus the body, plus a 32-byte MAC after a
        // version 2 body, or a 16-byte tag after each of the two version 3 chunks.
        const std::size_t trailer = version == 2 ? 32 : 0;
        const std::size_t chunkTag = version == 3 ? 16 : 0;
        ASSERT_EQ(bytes.size(), 92 + plain.size() + trailer + 2 * chunkTag);
        ASSERT_EQ(bytes[5], version);

        const std::string saltHex = toHex(bytes.data() + 40, 16);
        const std::string nonceHex = toHex(bytes.data() + 56, 12);
        const std::string tagHex = toHex(bytes.data() + 8, 32);
        // PBKDF2-HMAC-SHA256 with 100,000 iterations and a 32-byte output gives the master key
        // every version starts from; 64 hex digits confirm its length.
        const auto keyResult = runCommand(
            "openssl kdf -keylen 32 -kdfopt digest:SHA256 -kdfopt pass:" + shellQuote(password) +
            " -kdfopt hexsalt:" + saltHex + " -kdfopt iter:100000 PBKDF2");
        ASSERT_EQ(keyResult.status, 0);
        const std::string derivedHex = normalisedHex(keyResult.output);
        ASSERT_EQ(derivedHex.size(), 64u);

        std::string keyHex = derivedHex;
        // The version 1 tag is an HMAC-SHA256 of the verification label, keyed by the password
        // bytes followed by the salt; the body key stays the PBKDF2 output itself.
        if (version == 1) {
            const std::string labelFile = dir.file("label");
            writeFile(labelFile, std::string(format::verificationLabel));
            const std::string macKeyHex =
                toHex(reinterpret_cast<const std::uint8_t*>(password.data()), password.size()) +
                saltHex;
            EXPECT_EQ(opensslHmac(macKeyHex, labelFile), tagHex);
        } else if (version == 2) {
            // Version 2 expands the master key three ways, and its trailing MAC covers every byte
            // before it, header included.
            EXPECT_EQ(opensslExpand(dir, derivedHex, format::tagLabel), tagHex);
            keyHex = opensslExpand(dir, derivedHex, format::bodyKeyLabel);
            const std::string macKeyHex = opensslExpand(dir, derivedHex, format::macKeyLabel);
            const std::string covered = dir.file("covered");
            writeFile(covered, Bytes(bytes.begin(), bytes.end() - 32));
            EXPECT_EQ(opensslHmac(macKeyHex, covered), toHex(bytes.data() + bytes.size() - 32, 32));
        } else {
            // Version 3 derives only a tag and a body key, because each chunk carries its own GCM
            // tag instead of a file MAC.
            EXPECT_EQ(opensslExpand(dir, derivedHex, format::sealedTagLabel), tagHex);
            keyHex = opensslExpand(dir, derivedHex, format::sealedBodyKeyLabel);
        }

        // Builds the 16-byte counter block that openssl's CTR mode takes as IV: the chunk nonce
        // followed by a 32-bit counter. The counter is 0 for versions 1 and 2 and 2 for version 3,
        // since GCM keeps counter 1 for the tag.
        const auto chunkNonce = [&](std::uint32_t chunk, bool last) {
            const auto nonce =
                version == 3 ? detail::createSealedChunkNonce(nonceFrom(nonceHex), chunk, last)
                             : detail::createChunkNonce(nonceFrom(nonceHex), chunk);
            return toHex(nonce.bytes.data(), 12) + (version == 3 ? "00000002" : "00000000");
        };
        const struct {
            std::size_t plainOffset;
            std::size_t fileOffset;
            std::size_t length;
            std::string counterHex;
        } chunks[] = {
            {0, 92, format::chunkSize, chunkNonce(0, false)},
            {format::chunkSize, 92 + format::chunkSize + chunkTag, 1000, chunkNonce(1, true)},
        };
        for (const auto& chunk : chunks) {
            const std::string chunkFile = dir.file("chunk");
            const std::string cipherFile = dir.file("chunk.enc");
            writeFile(chunkFile,
                      Bytes(plain.begin() + static_cast<long>(chunk.plainOffset),
                            plain.begin() + static_cast<long>(chunk.plainOffset + chunk.length)));
            // Each chunk is encrypted on its own from its own counter block, so a match shows the
            // keystream restarts at every chunk's nonce.
            const auto result =
                runCommand("openssl enc -aes-256-ctr -K " + keyHex + " -iv " + chunk.counterHex +
                           " -in " + shellQuote(chunkFile) + " -out " + shellQuote(cipherFile));
            ASSERT_EQ(result.status, 0);
            const auto expected = readFile(cipherFile);
            const Bytes actual(bytes.begin() + static_cast<long>(chunk.fileOffset),
                               bytes.begin() + static_cast<long>(chunk.fileOffset + chunk.length));
            EXPECT_EQ(actual, expected) << "chunk at " << chunk.plainOffset;
        }
        // Every version opens through the same operation.
        std::filesystem::remove(input);
        EXPECT_EQ(AdvancedEncryptionService::decryptFile(container, {}, password), input);
        EXPECT_EQ(readFile(input), plain);
    }
}
