#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace selvarin::engine {

// Containers built and opened entirely in memory, byte for byte what the file operations write,
// for records that must never reach the disk in plain form.
class MemoryContainer final {
public:
    MemoryContainer() = delete;

    [[nodiscard]] static std::vector<std::uint8_t> seal(std::span<const std::uint8_t> plaintext,
                                                        std::string_view password);

    // Fails with the same errors and messages as decrypting a container file.
    [[nodiscard]] static std::vector<std::uint8_t> open(std::span<const std::uint8_t> container,
                                                        std::string_view password);
};

} // namespace selvarin::engine
