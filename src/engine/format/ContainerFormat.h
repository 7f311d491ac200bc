#pragma once

#include "engine/crypto/Crypto.h"
#include "engine/crypto/SecureBytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

// The container format in one place: constants, header layout, derivations and the chunk
// cipher. File operations and in-memory sealing both build on these and nothing else.
namespace selvarin::engine::format {

inline constexpr std::size_t headerLength = 92;
inline constexpr std::string_view magic = "CRYPT";
// Versions 1 and 2 are read for ever; every new container is written as version 3.
inline constexpr std::uint8_t versionOne = 1;
inline constexpr std::uint8_t versionTwo = 2;
inline constexpr std::uint8_t versionThree = 3;
inline constexpr std::uint8_t version = versionThree;
inline constexpr std::uint8_t modeCtr = 1;
inline constexpr std::size_t chunkSize = 1'048'576;
inline constexpr std::size_t saltLength = 16;
inline constexpr std::size_t nonceLength = 12;
inline constexpr std::size_t tagLength = 32;
inline constexpr std::size_t keyLength = 32;
inline constexpr unsigned kdfIterations = 100'000;
// Version 2 ends with an HMAC-SHA-256 over the header and the ciphertext.
inline constexpr std::size_t macLength = 32;

// The message of the password-verification tag. Changing it makes every existing container
// unreadable.
inline constexpr std::string_view verificationLabel = "SELVARIN_VERIFY_TAG_V1.0";
static_assert(verificationLabel.size() == 24);

// Version 2 derives three separate values from the one PBKDF2 output, each as
// HMAC-SHA-256(output, label || 0x01), which is HKDF-Expand with that label as info.
inline constexpr std::string_view bodyKeyLabel = "selvarin container v2 body key";
inline constexpr std::string_view tagLabel = "selvarin container v2 verification tag";
inline constexpr std::string_view macKeyLabel = "selvarin container v2 body mac key";

// Version 3 seals every chunk on its own with AES-256-GCM, so cores can share the work; the
// 16-byte tag follows the chunk's ciphertext. Its keys come from labels of their own.
inline constexpr std::size_t chunkTagLength = 16;
inline constexpr std::string_view sealedBodyKeyLabel = "selvarin container v3 body key";
inline constexpr std::string_view sealedTagLabel = "selvarin container v3 verification tag";

// The bytes after the ciphertext: none in versions 1 and 3, the body MAC in version 2.
[[nodiscard]] constexpr std::size_t trailerLength(int version) noexcept {
    return version == versionTwo ? macLength : 0;
}

// The bytes each chunk carries besides its ciphertext: its tag in version 3.
[[nodiscard]] constexpr std::size_t chunkOverhead(int version) noexcept {
    return version == versionThree ? chunkTagLength : 0;
}

// Version 0 stands for plain data. Version 3 always has a chunk, also for an empty plaintext,
// so that a body cut down to nothing is still caught; the others have none then.
[[nodiscard]] constexpr std::uint64_t chunkCount(int version, std::uint64_t plaintext) noexcept {
    const std::uint64_t chunks = (plaintext + chunkSize - 1) / chunkSize;
    return version == versionThree && chunks == 0 ? 1 : chunks;
}

// The plaintext bytes chunk k of a plaintext of that length carries: a whole chunk but for the
// last.
[[nodiscard]] constexpr std::size_t chunkLength(std::uint64_t plaintext,
                                                std::uint64_t chunk) noexcept {
    const std::uint64_t rest = plaintext - chunk * chunkSize;
    return static_cast<std::size_t>(rest < chunkSize ? rest : chunkSize);
}

// Where chunk k starts, counted from the first byte after the header.
[[nodiscard]] constexpr std::uint64_t chunkOffset(int version, std::uint64_t chunk) noexcept {
    return chunk * (chunkSize + chunkOverhead(version));
}

// The plaintext length of a container whose bytes after the header number afterHeader. Fails
// with "File too small to be valid encrypted file" below the smallest container of the version,
// and for version 3 with the damage message when the last chunk is cut inside its tag.
[[nodiscard]] std::uint64_t plaintextLength(int version, std::uint64_t afterHeader);

inline constexpr std::size_t magicOffset = 0;
inline constexpr std::size_t versionOffset = 5;
inline constexpr std::size_t modeOffset = 6;
inline constexpr std::size_t tagOffset = 8;
inline constexpr std::size_t saltOffset = 40;
inline constexpr std::size_t nonceOffset = 56;

} // namespace selvarin::engine::format

namespace selvarin::engine::detail {

using HeaderBytes = std::array<std::uint8_t, format::headerLength>;
using Salt = std::array<std::uint8_t, format::saltLength>;
using Tag = std::array<std::uint8_t, format::tagLength>;

struct SecureNonce {
    std::array<std::uint8_t, format::nonceLength> bytes{};
};

using Mac = std::array<std::uint8_t, format::macLength>;

struct FileHeader {
    int version = 0;
    int mode = 0;
    Tag tag{};
    Salt salt{};
    SecureNonce nonce;
};

[[nodiscard]] Salt generateSecureSalt();
[[nodiscard]] SecureNonce generateSecureNonce();
[[nodiscard]] SecureBytes deriveKeyFromPassword(std::string_view password, const Salt& salt);
// The version 1 tag: one HMAC of password and salt, checked without the key derivation.
[[nodiscard]] Tag generatePasswordHash(std::string_view password, const Salt& salt);

// Everything version 2 takes from one key derivation.
struct VersionTwoKeys {
    SecureBytes bodyKey;
    SecureBytes macKey;
    Tag tag{};
};
[[nodiscard]] VersionTwoKeys deriveVersionTwoKeys(std::string_view password, const Salt& salt);

// Everything version 3 takes from one key derivation: no whole-body MAC key, the chunk tags
// authenticate under the body key.
struct VersionThreeKeys {
    SecureBytes bodyKey;
    Tag tag{};
};
[[nodiscard]] VersionThreeKeys deriveVersionThreeKeys(std::string_view password, const Salt& salt);

[[nodiscard]] HeaderBytes createHeaderCtr(const SecureNonce& nonce, const Salt& salt,
                                          const Tag& tag, std::uint8_t version = format::version);
// Fails with "Invalid file format" or "Unsupported file version: {version}" for versions other
// than 1, 2 and 3; the mode is not judged here.
[[nodiscard]] FileHeader parseHeader(std::span<const std::uint8_t, format::headerLength> bytes);
[[nodiscard]] SecureNonce createChunkNonce(const SecureNonce& base, std::uint32_t chunkIndex);
// Version 3: the index goes into bytes 7 to 10 and the last-chunk flag into byte 11, so no two
// chunks of a container, nor a last and a non-last one, share a nonce.
[[nodiscard]] SecureNonce createSealedChunkNonce(const SecureNonce& base, std::uint32_t chunkIndex,
                                                 bool last);

// Constant-time check of the password against a parsed header; for versions 2 and 3 this costs a
// full key derivation, as it should for anyone guessing.
[[nodiscard]] bool passwordMatches(const FileHeader& header, std::string_view password);

// AES-256-CTR over the body: every chunk starts a fresh keystream under its own nonce.
class ChunkCipher final {
public:
    ChunkCipher(const SecureBytes& key, const SecureNonce& baseNonce);

    // Encrypts or decrypts one whole chunk (at most chunkSize bytes); in and out may coincide.
    void apply(std::uint64_t chunkIndex, const std::uint8_t* in, std::uint8_t* out,
               std::size_t length);

    // The same in pieces: startChunk(), then process() over consecutive parts of that chunk,
    // which lets a stream work on pieces small enough to stay in the processor's cache.
    void startChunk(std::uint64_t chunkIndex);
    void process(const std::uint8_t* in, std::uint8_t* out, std::size_t length);

private:
    crypto::AesCtr m_aes;
    SecureNonce m_baseNonce;
};

// AES-256-GCM over the chunks of a version 3 body, the whole header as associated data of each,
// in pieces like ChunkCipher: startChunk(), process() over consecutive parts, then seal() or
// open(). One direction per object.
class SealedChunkCipher final {
public:
    SealedChunkCipher(const SecureBytes& key, const SecureNonce& baseNonce,
                      const HeaderBytes& header, crypto::AesGcm::Direction direction);

    void startChunk(std::uint64_t chunkIndex, bool last);
    void process(const std::uint8_t* in, std::uint8_t* out, std::size_t length);
    [[nodiscard]] crypto::GcmTag seal() { return m_gcm.seal(); }
    [[nodiscard]] bool open(const crypto::GcmTag& tag) { return m_gcm.open(tag); }

private:
    crypto::AesGcm m_gcm;
    SecureNonce m_baseNonce;
    HeaderBytes m_header;
};

// Everything a writer needs for a new container: fresh salt and nonce, the header, the body key
// and, for version 2, the key of the body MAC (which starts over the header). Older versions are
// written only to show that old containers still open.
struct NewContainer {
    int version = format::version;
    HeaderBytes header{};
    SecureBytes key;
    SecureNonce nonce;
    SecureBytes macKey;
};
// Version 1 is written only to show that old containers still open.
[[nodiscard]] NewContainer beginContainer(std::string_view password,
                                          std::uint8_t version = format::version);

// Parses the header, refuses modes other than CTR and a wrong password, then gives the keys.
struct OpenedContainer {
    SecureBytes key;
    SecureNonce nonce;
    int version = 0;
    SecureBytes macKey;   // only version 2 has one: version 1 is not authenticated, version 3
                          // authenticates every chunk under its body key
    HeaderBytes header{}; // the first bytes the body MAC covers, the associated data of chunks
};
[[nodiscard]] OpenedContainer
openContainer(std::span<const std::uint8_t, format::headerLength> header,
              std::string_view password);

// The message every mismatch of a version 2 body MAC or a version 3 chunk tag ends with.
inline constexpr std::string_view damagedMessage =
    "The file is damaged or was changed; nothing was decrypted";

// A body MAC, started over the header; nothing for version 1.
[[nodiscard]] std::unique_ptr<crypto::HmacSha256> startBodyMac(const SecureBytes& macKey,
                                                               const HeaderBytes& header);

// Opens a whole body held in memory: a version 2 body is checked against the MAC in trailer
// first (a mismatch fails with damagedMessage before a byte is deciphered), then deciphered into
// out, which may be the body itself.
void openWholeBody(const OpenedContainer& opened, std::span<const std::uint8_t> body,
                   std::span<const std::uint8_t> trailer, std::uint8_t* out);

// Opens a whole version 3 body held in memory (everything after the header) into out, which
// holds the plaintext length and must not overlap the body. A chunk whose tag does not match fails
// with damagedMessage before the next is deciphered; out then holds nothing to be used.
void openSealedChunks(const OpenedContainer& opened, std::span<const std::uint8_t> body,
                      std::uint8_t* out);

} // namespace selvarin::engine::detail
