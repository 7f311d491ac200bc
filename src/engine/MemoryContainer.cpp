/*
 * Seals and opens whole containers held in memory, built from the same format pieces as the file
 * operations but without streaming, progress or cancellation. seal lays out the header, the
 * ciphertext and, for version 2, a MAC over both. open checks size and password, then verifies and
 * deciphers the body.
 */
#include "MemoryContainer.h"

#include "ContainerFormat.h"
#include "EngineError.h"

#include <algorithm>

namespace selvarin::engine {

namespace {

void applyChunks(detail::ChunkCipher& cipher, const std::uint8_t* in, std::uint8_t* out,
                 std::size_t length) {
    // Chunk indexes match the file streams, so each chunk gets the same nonce as on disk. Example:
    // 2,500,000 bytes gives two chunks of 1,048,576 bytes and a third of 402,848.
    for (std::size_t offset = 0, chunk = 0; offset < length; offset += format::chunkSize, ++chunk) {
        cipher.apply(chunk, in + offset, out + offset,
                     std::min(format::chunkSize, length - offset));
    }
}

} // namespace

std::vector<std::uint8_t> MemoryContainer::seal(std::span<const std::uint8_t> plaintext,
                                                std::string_view password, std::uint8_t version) {
    const detail::NewContainer container = detail::beginContainer(password, version);
    const std::size_t trailer = format::trailerLength(version);
    // Example: 10 bytes sealed as version 2 take 92 + 10 + 32 = 134 bytes.
    std::vector<std::uint8_t> sealed(format::headerLength + plaintext.size() + trailer);
    std::copy(container.header.begin(), container.header.end(), sealed.begin());
    detail::ChunkCipher cipher(container.key, container.nonce);
    const auto body = std::span(sealed).subspan(format::headerLength, plaintext.size());
    applyChunks(cipher, plaintext.data(), body.data(), body.size());
    // For version 1 no MAC is started and no trailer space exists, so nothing is appended.
    if (const auto mac = detail::startBodyMac(container.macKey, container.header)) {
        mac->update(body);
        const detail::Mac tag = mac->finish();
        std::copy(tag.begin(), tag.end(), sealed.end() - static_cast<long>(trailer));
    }
    return sealed;
}

std::vector<std::uint8_t> MemoryContainer::open(std::span<const std::uint8_t> container,
                                                std::string_view password) {
    if (container.size() < format::headerLength) {
        throw FormatError("File too small to be valid encrypted file");
    }
    const detail::OpenedContainer opened =
        detail::openContainer(container.first<format::headerLength>(), password);
    const std::size_t trailer = format::trailerLength(opened.version);
    // Checked again once the version is known, because only then is the trailer length fixed.
    if (container.size() < format::headerLength + trailer) {
        throw FormatError("File too small to be valid encrypted file");
    }
    const auto body =
        container.subspan(format::headerLength, container.size() - format::headerLength - trailer);
    // Checked before a byte is deciphered, so a damaged record is never parsed.
    std::vector<std::uint8_t> plaintext(body.size());
    detail::openWholeBody(opened, body, container.last(trailer), plaintext.data());
    return plaintext;
}

} // namespace selvarin::engine
