#include "MemoryContainer.h"

#include "ContainerFormat.h"
#include "EngineError.h"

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

} // namespace

std::vector<std::uint8_t> MemoryContainer::seal(std::span<const std::uint8_t> plaintext,
                                                std::string_view password) {
    detail::NewContainer container = detail::beginContainer(password);
    std::vector<std::uint8_t> sealed(format::headerLength + plaintext.size());
    std::copy(container.header.begin(), container.header.end(), sealed.begin());
    detail::ChunkCipher cipher(container.key, container.nonce);
    applyChunks(cipher, plaintext.data(), sealed.data() + format::headerLength, plaintext.size());
    return sealed;
}

std::vector<std::uint8_t> MemoryContainer::open(std::span<const std::uint8_t> container,
                                                std::string_view password) {
    if (container.size() < format::headerLength) {
        throw FormatError("File too small to be valid encrypted file");
    }
    const detail::OpenedContainer opened =
        detail::openContainer(container.first<format::headerLength>(), password);
    const auto body = container.subspan(format::headerLength);
    std::vector<std::uint8_t> plaintext(body.size());
    detail::ChunkCipher cipher(opened.key, opened.nonce);
    applyChunks(cipher, body.data(), plaintext.data(), body.size());
    return plaintext;
}

} // namespace selvarin::engine
