// The header parser on every 92-byte header: it accepts exactly the headers with the magic and
// version 1, 2 or 3, reports which of the two is wrong otherwise, and copies each field from its
// offset.
#include "FuzzCheck.h"

#include "engine/base/EngineError.h"
#include "engine/format/ContainerFormat.h"

#include <algorithm>
#include <string>

using namespace selvarin::engine;
using selvarin::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Shorter inputs are zero-padded and longer ones cut, so every input is one header.
    detail::HeaderBytes bytes{};
    std::copy_n(data, std::min(size, bytes.size()), bytes.begin());

    const bool magicRight =
        std::equal(format::magic.begin(), format::magic.end(), bytes.begin() + format::magicOffset);
    const bool versionRight = bytes[format::versionOffset] >= format::versionOne &&
                              bytes[format::versionOffset] <= format::versionThree;
    try {
        const detail::FileHeader header = detail::parseHeader(bytes);
        require(magicRight && versionRight, "a header with a wrong magic or version was accepted");
        require(header.version == bytes[format::versionOffset],
                "version not taken from its offset");
        require(header.mode == bytes[format::modeOffset], "mode not taken from its offset");
        require(std::equal(header.tag.begin(), header.tag.end(), bytes.begin() + format::tagOffset),
                "tag not taken from its offset");
        require(
            std::equal(header.salt.begin(), header.salt.end(), bytes.begin() + format::saltOffset),
            "salt not taken from its offset");
        require(std::equal(header.nonce.bytes.begin(), header.nonce.bytes.end(),
                           bytes.begin() + format::nonceOffset),
                "nonce not taken from its offset");

        // A CTR header with zeroed reserved bytes is exactly what a writer produces from its
        // fields.
        const bool reservedZero =
            bytes[7] == 0 && std::all_of(bytes.begin() + 68, bytes.end(),
                                         [](std::uint8_t byte) { return byte == 0; });
        if (header.mode == format::modeCtr && reservedZero) {
            require(detail::createHeaderCtr(header.nonce, header.salt, header.tag,
                                            static_cast<std::uint8_t>(header.version)) == bytes,
                    "a parsed header does not rebuild into the same bytes");
        }
    } catch (const FormatError& error) {
        require(!(magicRight && versionRight), "a well-formed header was refused");
        const std::string expected =
            !magicRight
                ? std::string("Invalid file format")
                : "Unsupported file version: " + std::to_string(int{bytes[format::versionOffset]});
        require(error.message() == expected, "refusal names the wrong reason");
    }
    return 0;
}
