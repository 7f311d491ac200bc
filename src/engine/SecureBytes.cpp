#include "SecureBytes.h"

#include <openssl/crypto.h>
#include <sys/mman.h>

#include <utility>

namespace selvarin::engine {

SecureBytes::SecureBytes(std::size_t size)
    : m_bytes(size, 0) {
    // Kept out of swap where the system allows it; a refusal (a low RLIMIT_MEMLOCK) only means
    // the pages may be swapped, and the bytes are still wiped.
    if (!m_bytes.empty()) {
        ::mlock(m_bytes.data(), m_bytes.size());
    }
}

SecureBytes::~SecureBytes() {
    wipe();
}

SecureBytes::SecureBytes(SecureBytes&& other) noexcept
    : m_bytes(std::move(other.m_bytes)) {
    other.m_bytes.clear();
}

SecureBytes& SecureBytes::operator=(SecureBytes&& other) noexcept {
    if (this != &other) {
        wipe();
        m_bytes = std::move(other.m_bytes);
        other.m_bytes.clear();
    }
    return *this;
}

void SecureBytes::wipe() noexcept {
    if (!m_bytes.empty()) {
        OPENSSL_cleanse(m_bytes.data(), m_bytes.size());
        ::munlock(m_bytes.data(), m_bytes.size());
    }
}

} // namespace selvarin::engine
