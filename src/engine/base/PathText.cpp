/*
 * fileNameOf cuts at the last separator, and utf16Length walks UTF-8 by lead byte to count UTF-16
 * units.
 */
#include "engine/base/PathText.h"

namespace selvarin::engine {

std::string fileNameOf(std::string_view path) {
#ifdef _WIN32
    const auto separator = path.find_last_of("\\/");
#else
    const auto separator = path.find_last_of('/');
#endif
    return std::string(separator == std::string_view::npos ? path : path.substr(separator + 1));
}

std::size_t utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        std::size_t sequence = 1;
        // The lead byte decides the length: "é" (C3 A9) counts 1 unit and a four-byte sequence
        // counts 2. Leads 0x80–0xC1 and 0xF5–0xFF stay single bytes.
        if (lead >= 0xF0 && lead <= 0xF4) {
            sequence = 4;
        } else if (lead >= 0xE0) {
            sequence = lead <= 0xEF ? 3 : 1;
        } else if (lead >= 0xC2) {
            sequence = 2;
        }
        bool valid = sequence > 1 && i + sequence <= utf8.size();
        for (std::size_t k = 1; valid && k < sequence; ++k) {
            valid = (static_cast<unsigned char>(utf8[i + k]) & 0xC0) == 0x80;
        }
        // A truncated or broken sequence counts only its lead byte, and the bytes after it are
        // counted one by one.
        if (!valid) {
            sequence = 1;
        }
        // Code points beyond the Basic Multilingual Plane take a surrogate pair.
        units += sequence == 4 ? 2 : 1;
        i += sequence;
    }
    return units;
}

} // namespace selvarin::engine
