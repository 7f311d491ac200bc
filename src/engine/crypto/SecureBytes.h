#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace selvarin::engine {

// Owning byte buffer for keys and other secrets: wiped when it dies, never copied by accident.
class SecureBytes final {
public:
    SecureBytes() = default;
    explicit SecureBytes(std::size_t size);
    ~SecureBytes();

    SecureBytes(const SecureBytes&) = delete;
    SecureBytes& operator=(const SecureBytes&) = delete;
    SecureBytes(SecureBytes&& other) noexcept;
    SecureBytes& operator=(SecureBytes&& other) noexcept;

    [[nodiscard]] std::uint8_t* data() noexcept { return m_bytes.data(); }
    [[nodiscard]] const std::uint8_t* data() const noexcept { return m_bytes.data(); }
    [[nodiscard]] std::size_t size() const noexcept { return m_bytes.size(); }
    [[nodiscard]] std::span<const std::uint8_t> view() const noexcept { return m_bytes; }

private:
    void wipe() noexcept;

    std::vector<std::uint8_t> m_bytes;
};

} // namespace selvarin::engine
