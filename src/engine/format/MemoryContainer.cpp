/*
 * Builds and opens containers entirely in memory. seal writes the header from beginContainer and
 * then the body. For version 3 each chunk is sealed with its tag. Older versions get a
 * chunk-ciphered body and, when startBodyMac gives a MAC, a tag in the trailer. open checks the
 * length and opens the header with the password. It then derives the plaintext length from the
 * version and the bytes after the header, and hands the body to openSealedChunks or openWholeBody,
 * which fill a buffer already sized.
 */
#include "engine/format/MemoryContainer.h"

#include "engine/base/EngineError.h"
#include "engine/format/ContainerFormat.h"

#include <algorithm>

namespace selvarin::engine {

namespace {

void applyChunks(detail::ChunkCipher& cipher, const std::uint8_t* in, std::uint8_t* out,
                 std::size_t length) {
    for (std::size_t offset = 0, chunk = 0; offset < length; offset += format::chunkSize, ++chunk) {
        cipher.apply(chunk, in + offset, out + offset,
                     std::min(format::chunkSize, length - offset));
    }
}

// Version 3: each chunk's ciphertext followed by its tag.
void sealChunks(const detail::NewContainer& container, std::span<const std::uint8_t> plaintext,
                std::span<std::uint8_t> body) {
    detail::SealedChunkCipher cipher(container.key, container.nonce, container.header,
                                     crypto::AesGcm::Direction::Seal);
    const std::uint64_t chunks = format::chunkCount(format::versionThree, plaintext.size());
    for (std::uint64_t chunk = 0; chunk < chunks; ++chunk) {
        const std::size_t size = format::chunkLength(plaintext.size(), chunk);
        // chunkOffset leaves room for the tags of earlier chunks, so chunk n starts after n tags.
        // Its tag goes straight after its ciphertext, at out + size.
        std::uint8_t* const out = body.data() + format::chunkOffset(format::versionThree, chunk);
        // The cipher is told the chunk index and whether this is the final chunk before any byte
        // of it is processed.
        cipher.startChunk(chunk, chunk + 1 == chunks);
        cipher.process(plaintext.data() + chunk * format::chunkSize, out, size);
        const crypto::GcmTag tag = cipher.seal();
        std::copy(tag.begin(), tag.end(), out + size);
    }
}

} // namespace

std::vector<std::uint8_t> MemoryContainer::seal(std::span<const std::uint8_t> plaintext,
                                                std::string_view password, std::uint8_t version) {
    const detail::NewContainer container = detail::beginContainer(password, version);
    const std::size_t trailer = format::trailerLength(version);
    const std::size_t overhead =
        format::chunkCount(version, plaintext.size()) * format::chunkOverhead(version);
    // Header, plaintext, per-chunk overhead and trailer, sized before anything is written. Any
    // bytes not written later stay as the vector zero-filled them.
    std::vector<std::uint8_t> sealed(format::headerLength + plaintext.size() + overhead + trailer);
    std::copy(container.header.begin(), container.header.end(), sealed.begin());
    const auto body = std::span(sealed).subspan(format::headerLength, plaintext.size() + overhead);
    if (version == format::versionThree) {
        sealChunks(container, plaintext, body);
        return sealed;
    }
    detail::ChunkCipher cipher(container.key, container.nonce);
    applyChunks(cipher, plaintext.data(), body.data(), body.size());
    // With no MAC from startBodyMac the trailer keeps its zero bytes; otherwise the tag covers the
    // ciphertext body only, and is written after it.
    if (const auto mac = detail::startBodyMac(container.macKey, container.header)) {
        mac->update(body);
        const detail::Mac tag = mac->finish();
        std::copy(tag.begin(), tag.end(), sealed.end() - static_cast<long>(trailer));
    }
    return sealed;
}

std::vector<std::uint8_t> MemoryContainer::open(std::span<const std::uint8_t> container,
                                                std::string_view password) {
    // A container shorter than a header is refused before the password is used at all.
    if (container.size() < format::headerLength) {
        throw FormatError("File too small to be valid encrypted file");
    }
    const detail::OpenedContainer opened =
        detail::openContainer(container.first<format::headerLength>(), password);
    const std::size_t afterHeader = container.size() - format::headerLength;
    // The plaintext length follows from the version's chunk layout and the byte count after the
    // header.
    const auto plaintext =
        static_cast<std::size_t>(format::plaintextLength(opened.version, afterHeader));
    if (opened.version == format::versionThree) {
        std::vector<std::uint8_t> out(plaintext);
        detail::openSealedChunks(opened, container.subspan(format::headerLength), out.data());
        return out;
    }
    const std::size_t trailer = format::trailerLength(opened.version);
    // The body is the plaintext-length bytes after the header, and the trailer is the last
    // trailer-length bytes of the container.
    const auto body = container.subspan(format::headerLength, plaintext);
    std::vector<std::uint8_t> out(body.size());
    detail::openWholeBody(opened, body, container.last(trailer), out.data());
    return out;
}

} // namespace selvarin::engine
