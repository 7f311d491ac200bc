#include "engine/crypto/GcmHash.h"

#include "engine/crypto/Crypto.h"

#include <algorithm>

namespace selvarin::engine::crypto {

namespace {

std::uint64_t bigEndian64(const std::uint8_t* bytes) noexcept {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
        value = (value << 8) | bytes[i];
    }
    return value;
}

void putBigEndian64(std::uint64_t value, std::uint8_t* bytes) noexcept {
    for (int i = 7; i >= 0; --i) {
        bytes[i] = static_cast<std::uint8_t>(value);
        value >>= 8;
    }
}

// What shifting four bits out of the low end adds back at the top, reduced by GCM's polynomial.
constexpr std::array<std::uint64_t, 16> reduction = {0x0000, 0x1c20, 0x3840, 0x2460, 0x7080, 0x6ca0,
                                                     0x48c0, 0x54e0, 0xe100, 0xfd20, 0xd940, 0xc560,
                                                     0x9180, 0x8da0, 0xa9c0, 0xb5e0};

} // namespace

GcmHash::GcmHash(const Block& hashKey) noexcept {
    // Entry i holds i·H for the four-bit value i, in GCM's reflected bit order: entry 8 is H
    // itself, entries 4, 2 and 1 are H times x, x² and x³, and the rest are sums of those.
    std::uint64_t high = bigEndian64(hashKey.data());
    std::uint64_t low = bigEndian64(hashKey.data() + 8);
    m_high[8] = high;
    m_low[8] = low;
    for (std::size_t i = 4; i > 0; i >>= 1) {
        const std::uint64_t carry = (low & 1) != 0 ? 0xe100000000000000ULL : 0;
        low = (high << 63) | (low >> 1);
        high = (high >> 1) ^ carry;
        m_high[i] = high;
        m_low[i] = low;
    }
    for (std::size_t i = 2; i <= 8; i *= 2) {
        for (std::size_t j = 1; j < i; ++j) {
            m_high[i + j] = m_high[i] ^ m_high[j];
            m_low[i + j] = m_low[i] ^ m_low[j];
        }
    }
}

GcmHash::~GcmHash() {
    // The tables are multiples of the hash key, which is as secret as the key it came from.
    wipe({reinterpret_cast<std::uint8_t*>(m_high.data()), sizeof(m_high)});
    wipe({reinterpret_cast<std::uint8_t*>(m_low.data()), sizeof(m_low)});
    wipe(m_held);
}

void GcmHash::restart() noexcept {
    m_stateHigh = 0;
    m_stateLow = 0;
    m_heldLength = 0;
}

void GcmHash::update(const std::uint8_t* bytes, std::size_t length) noexcept {
    if (m_heldLength > 0) {
        const std::size_t part = std::min(length, m_held.size() - m_heldLength);
        std::copy_n(bytes, part, m_held.begin() + static_cast<std::ptrdiff_t>(m_heldLength));
        m_heldLength += part;
        bytes += part;
        length -= part;
        if (m_heldLength < m_held.size()) {
            return;
        }
        absorb(m_held.data());
        m_heldLength = 0;
    }
    for (; length >= m_held.size(); bytes += m_held.size(), length -= m_held.size()) {
        absorb(bytes);
    }
    std::copy_n(bytes, length, m_held.begin());
    m_heldLength = length;
}

void GcmHash::padBlock() noexcept {
    if (m_heldLength > 0) {
        std::fill(m_held.begin() + static_cast<std::ptrdiff_t>(m_heldLength), m_held.end(), 0);
        absorb(m_held.data());
        m_heldLength = 0;
    }
}

GcmHash::Block GcmHash::value() const noexcept {
    Block out{};
    putBigEndian64(m_stateHigh, out.data());
    putBigEndian64(m_stateLow, out.data() + 8);
    return out;
}

void GcmHash::absorb(const std::uint8_t* block) noexcept {
    Block x{};
    putBigEndian64(m_stateHigh ^ bigEndian64(block), x.data());
    putBigEndian64(m_stateLow ^ bigEndian64(block + 8), x.data() + 8);
    // x·H, one nibble at a time from the last byte's low nibble to the first byte's high one.
    std::size_t nibble = x[15] & 0x0f;
    std::uint64_t high = m_high[nibble];
    std::uint64_t low = m_low[nibble];
    for (int i = 15; i >= 0; --i) {
        const std::size_t lowNibble = x[static_cast<std::size_t>(i)] & 0x0f;
        const std::size_t highNibble = x[static_cast<std::size_t>(i)] >> 4;
        if (i != 15) {
            const std::size_t rest = low & 0x0f;
            low = (high << 60) | (low >> 4);
            high = (high >> 4) ^ (reduction[rest] << 48);
            high ^= m_high[lowNibble];
            low ^= m_low[lowNibble];
        }
        const std::size_t rest = low & 0x0f;
        low = (high << 60) | (low >> 4);
        high = (high >> 4) ^ (reduction[rest] << 48);
        high ^= m_high[highNibble];
        low ^= m_low[highNibble];
    }
    m_stateHigh = high;
    m_stateLow = low;
}

} // namespace selvarin::engine::crypto
