#include "engine/crypto/SecureBytes.h"

#include "engine/crypto/Crypto.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#endif

#include <utility>

namespace selvarin::engine {

namespace {

void lockPages(void* data, std::size_t size) noexcept {
#ifdef _WIN32
    ::VirtualLock(data, size);
#else
    ::mlock(data, size);
#endif
}

void unlockPages(void* data, std::size_t size) noexcept {
#ifdef _WIN32
    ::VirtualUnlock(data, size);
#else
    ::munlock(data, size);
#endif
}

} // namespace

SecureBytes::SecureBytes(std::size_t size)
    : m_bytes(size, 0) {
    // Kept out of swap where the system allows it; a refusal (a low RLIMIT_MEMLOCK) only means
    // the pages may be swapped, and the bytes are still wiped.
    if (!m_bytes.empty()) {
        lockPages(m_bytes.data(), m_bytes.size());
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
        crypto::wipe(m_bytes);
        unlockPages(m_bytes.data(), m_bytes.size());
    }
}

} // namespace selvarin::engine
