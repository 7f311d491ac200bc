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

    // Written as the current version; older versions only to show that old records still open.
    [[nodiscard]] static std::vector<std::uint8_t> seal(std::span<const std::uint8_t> plaintext,
                                                        std::string_view password,
                                                        std::uint8_t version = 3);

    // Fails with the same errors and messages as decrypting a container file; a version 2 or 3
    // container is checked for damage before anything is deciphered.
    [[nodiscard]] static std::vector<std::uint8_t> open(std::span<const std::uint8_t> container,
                                                        std::string_view password);
};

} // namespace selvarin::engine
