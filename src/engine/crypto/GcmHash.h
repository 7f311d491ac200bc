#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace selvarin::engine::crypto {

// GHASH, the authenticator inside GCM (NIST SP 800-38D, 6.4), for a backend whose system library
// offers AES but no GCM that can be fed in pieces. Multiplies by the hash key four bits at a time
// through tables built once per key. Bytes may arrive in pieces of any length; a piece that ends
// inside a block is held until the block is complete or padBlock() pads it with zeros.
class GcmHash final {
public:
    using Block = std::array<std::uint8_t, 16>;

    explicit GcmHash(const Block& hashKey) noexcept;
    ~GcmHash();
    GcmHash(const GcmHash&) = delete;
    GcmHash& operator=(const GcmHash&) = delete;

    void restart() noexcept;
    void update(const std::uint8_t* bytes, std::size_t length) noexcept;
    // Completes a held partial block with zeros, as GCM does at the end of the associated data
    // and of the ciphertext.
    void padBlock() noexcept;
    [[nodiscard]] Block value() const noexcept;

private:
    void absorb(const std::uint8_t* block) noexcept;

    std::array<std::uint64_t, 16> m_high{};
    std::array<std::uint64_t, 16> m_low{};
    std::uint64_t m_stateHigh = 0;
    std::uint64_t m_stateLow = 0;
    Block m_held{};
    std::size_t m_heldLength = 0;
};

} // namespace selvarin::engine::crypto
