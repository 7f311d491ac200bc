#pragma once

#include "Crypto.h"
#include "SecureBytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

// The container format in one place: constants, header layout, derivations and the chunk
// cipher. File operations and in-memory sealing both build on these and nothing else.
namespace selvarin::engine::format {

inline constexpr std::size_t headerLength = 92;
inline constexpr std::string_view magic = "CRYPT";
inline constexpr std::uint8_t version = 1;
inline constexpr std::uint8_t modeCtr = 1;
inline constexpr std::size_t chunkSize = 1'048'576;
inline constexpr std::size_t saltLength = 16;
inline constexpr std::size_t nonceLength = 12;
inline constexpr std::size_t tagLength = 32;
inline constexpr std::size_t keyLength = 32;
inline constexpr unsigned kdfIterations = 100'000;

// The message of the password-verification tag. Changing it makes every existing container
// unreadable.
inline constexpr std::string_view verificationLabel = "SELVARIN_VERIFY_TAG_V1.0";
static_assert(verificationLabel.size() == 24);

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

struct FileHeader {
    int mode = 0;
    Tag tag{};
    Salt salt{};
    SecureNonce nonce;
};

[[nodiscard]] Salt generateSecureSalt();
[[nodiscard]] SecureNonce generateSecureNonce();
[[nodiscard]] SecureBytes deriveKeyFromPassword(std::string_view password, const Salt& salt);
[[nodiscard]] Tag generatePasswordHash(std::string_view password, const Salt& salt);
[[nodiscard]] HeaderBytes createHeaderCtr(const SecureNonce& nonce, const Salt& salt,
                                          const Tag& tag);
// Fails with "Invalid file format" or "Unsupported file version: {version}"; the mode is not
// judged here.
[[nodiscard]] FileHeader parseHeader(std::span<const std::uint8_t, format::headerLength> bytes);
[[nodiscard]] SecureNonce createChunkNonce(const SecureNonce& base, std::uint32_t chunkIndex);

// Constant-time check of the password against a parsed header.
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

// Everything a writer needs for a new container: fresh salt and nonce, the header and the key.
struct NewContainer {
    HeaderBytes header{};
    SecureBytes key;
    SecureNonce nonce;
};
[[nodiscard]] NewContainer beginContainer(std::string_view password);

// Parses the header, refuses modes other than CTR and a wrong password (before any key is
// derived), then derives the key.
struct OpenedContainer {
    SecureBytes key;
    SecureNonce nonce;
};
[[nodiscard]] OpenedContainer
openContainer(std::span<const std::uint8_t, format::headerLength> header,
              std::string_view password);

} // namespace selvarin::engine::detail
