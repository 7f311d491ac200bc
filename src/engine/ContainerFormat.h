#pragma once

#include "Crypto.h"
#include "SecureBytes.h"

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
// Version 1 is read for ever; every new container is written as version 2.
inline constexpr std::uint8_t versionOne = 1;
inline constexpr std::uint8_t versionTwo = 2;
inline constexpr std::uint8_t version = versionTwo;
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

// The bytes after the ciphertext: none in version 1, the body MAC in version 2.
[[nodiscard]] constexpr std::size_t trailerLength(int version) noexcept {
    return version == versionTwo ? macLength : 0;
}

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

[[nodiscard]] HeaderBytes createHeaderCtr(const SecureNonce& nonce, const Salt& salt,
                                          const Tag& tag, std::uint8_t version = format::version);
// Fails with "Invalid file format" or "Unsupported file version: {version}" for versions other
// than 1 and 2; the mode is not judged here.
[[nodiscard]] FileHeader parseHeader(std::span<const std::uint8_t, format::headerLength> bytes);
[[nodiscard]] SecureNonce createChunkNonce(const SecureNonce& base, std::uint32_t chunkIndex);

// Constant-time check of the password against a parsed header; for version 2 this costs a full
// key derivation, as it should for anyone guessing.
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

// Everything a writer needs for a new container: fresh salt and nonce, the header, the body key
// and, for version 2, the key of the body MAC (which starts over the header).
struct NewContainer {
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
    SecureBytes macKey;   // empty for version 1, whose body nothing authenticates
    HeaderBytes header{}; // the first bytes the body MAC covers
    [[nodiscard]] bool authenticated() const noexcept { return version == format::versionTwo; }
};
[[nodiscard]] OpenedContainer
openContainer(std::span<const std::uint8_t, format::headerLength> header,
              std::string_view password);

// The message every version 2 body MAC ends with a mismatch of.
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

} // namespace selvarin::engine::detail
