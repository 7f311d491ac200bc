#pragma once

#include "engine/crypto/SecureBytes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace selvarin::engine::crypto {

using Bytes = std::span<const std::uint8_t>;

inline constexpr std::size_t sha256Length = 32;
inline constexpr std::size_t aesBlockLength = 16;
inline constexpr std::size_t aes256KeyLength = 32;

// One interface over two backends: OpenSSL 3 on Linux, the system's CNG (bcrypt) on Windows.
// The format code above it is the same on both.

[[nodiscard]] inline Bytes asBytes(std::string_view text) noexcept {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Cryptographically secure random bytes; fails with a GeneralError when the source cannot deliver.
void randomBytes(std::span<std::uint8_t> out);

[[nodiscard]] SecureBytes pbkdf2HmacSha256(Bytes password, Bytes salt, unsigned iterations,
                                           std::size_t length);

[[nodiscard]] std::array<std::uint8_t, sha256Length> hmacSha256(Bytes key, Bytes message);

[[nodiscard]] std::array<std::uint8_t, sha256Length> sha256(Bytes message);

// Frees the calling thread's cryptographic state (its random generators, error queue). Pool
// threads outlive the work they run and may still be alive when the process exits, after the
// library's own clean-up; work run on such a thread releases the state it made when it ends.
// Later use on the thread sets the state up again.
void releaseThreadState() noexcept;

// Releases the thread's cryptographic state when the scope of a piece of pool work ends.
struct ThreadStateRelease {
    ThreadStateRelease() = default;
    ThreadStateRelease(const ThreadStateRelease&) = delete;
    ThreadStateRelease& operator=(const ThreadStateRelease&) = delete;
    ~ThreadStateRelease() { releaseThreadState(); }
};

// Compares in time that depends on the length only, never on where the bytes differ.
[[nodiscard]] bool constantTimeEqual(Bytes a, Bytes b) noexcept;

// Overwrites bytes with zeros in a way the compiler cannot leave out.
void wipe(std::span<std::uint8_t> bytes) noexcept;

// HMAC-SHA-256 over a message that arrives in pieces.
class HmacSha256 final {
public:
    explicit HmacSha256(Bytes key);
    ~HmacSha256();
    HmacSha256(const HmacSha256&) = delete;
    HmacSha256& operator=(const HmacSha256&) = delete;

    void update(Bytes piece);
    // Ends the message; the object is spent afterwards.
    [[nodiscard]] std::array<std::uint8_t, sha256Length> finish();

private:
    struct State;
    State* m_state = nullptr;
};

// AES-256 in counter mode with a full 128-bit big-endian counter block, as NIST SP 800-38A
// defines it. The key schedule is built once; restart() begins a new keystream.
class AesCtr final {
public:
    explicit AesCtr(Bytes key);
    ~AesCtr();
    AesCtr(const AesCtr&) = delete;
    AesCtr& operator=(const AesCtr&) = delete;

    void restart(const std::array<std::uint8_t, aesBlockLength>& counterBlock);
    // in and out may be the same buffer.
    void apply(const std::uint8_t* in, std::uint8_t* out, std::size_t length);

private:
    struct State;
    State* m_state = nullptr;
};

inline constexpr std::size_t gcmNonceLength = 12;
inline constexpr std::size_t gcmTagLength = 16;
using GcmNonce = std::array<std::uint8_t, gcmNonceLength>;
using GcmTag = std::array<std::uint8_t, gcmTagLength>;

// AES-256-GCM (NIST SP 800-38D) with 96-bit nonces and full 128-bit tags, one direction per
// object. The key schedule is built once; each message runs start(), update() over its pieces in
// order, then seal() or open(). The associated data is given whole at the start.
class AesGcm final {
public:
    enum class Direction { Seal, Open };

    AesGcm(Bytes key, Direction direction);
    ~AesGcm();
    AesGcm(const AesGcm&) = delete;
    AesGcm& operator=(const AesGcm&) = delete;

    void start(const GcmNonce& nonce, Bytes associatedData);
    // in and out may be the same buffer.
    void update(const std::uint8_t* in, std::uint8_t* out, std::size_t length);
    // Ends a message begun for sealing and gives its tag.
    [[nodiscard]] GcmTag seal();
    // Ends a message begun for opening: true when the tag matches what was processed.
    [[nodiscard]] bool open(const GcmTag& tag);

private:
    struct State;
    State* m_state = nullptr;
    Direction m_direction;
};

} // namespace selvarin::engine::crypto
