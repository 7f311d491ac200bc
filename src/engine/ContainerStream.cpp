#include "ContainerStream.h"

#include "ChunkPipeline.h"
#include "EngineError.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace selvarin::engine::detail {

namespace {

// Chunks are streamed in pieces of this size: read, cipher and write then touch memory that is
// still in the processor's cache, which makes the whole pass markedly faster than whole chunks.
constexpr std::size_t pieceSize = 128 * 1024;
static_assert(format::chunkSize % pieceSize == 0);

} // namespace

void ContainerStream::run(InputFile& input, WorkingFile& output) const {
    const std::uint64_t bodyOffset = source != nullptr ? format::headerLength : 0;
    const std::size_t trailer = source != nullptr ? format::trailerLength(source->version) : 0;
    if (input.size() < bodyOffset + trailer) {
        throw FormatError("File too small to be valid encrypted file");
    }
    const std::uint64_t length = input.size() - bodyOffset - trailer;
    const std::uint64_t chunks = (length + format::chunkSize - 1) / format::chunkSize;

    std::unique_ptr<crypto::HmacSha256> sourceMac =
        source != nullptr ? startBodyMac(source->macKey, source->header) : nullptr;
    std::unique_ptr<crypto::HmacSha256> targetMac =
        target != nullptr ? startBodyMac(target->macKey, target->header) : nullptr;
    if (target != nullptr) {
        output.write(target->header);
    }

    // A slot holds a chunk twice: as read, and as written. The reading side's MAC covers the
    // first, the writing side's the second; both are fed strictly in order on this thread.
    // Each producer owns its ciphers and reads at its own offsets, so helpers share nothing.
    const auto makeProducer = [&]() -> ChunkPipeline::Produce {
        std::shared_ptr<ChunkCipher> decipher =
            source != nullptr ? std::make_shared<ChunkCipher>(source->key, source->nonce) : nullptr;
        std::shared_ptr<ChunkCipher> encipher =
            target != nullptr ? std::make_shared<ChunkCipher>(target->key, target->nonce) : nullptr;
        return [&input, decipher, encipher, bodyOffset, length](std::uint64_t chunk,
                                                                std::span<std::uint8_t> slot) {
            const std::uint64_t start = chunk * format::chunkSize;
            const auto size = static_cast<std::size_t>(
                std::min<std::uint64_t>(format::chunkSize, length - start));
            std::uint8_t* const read = slot.data();
            std::uint8_t* const written = slot.data() + size;
            if (decipher) {
                decipher->startChunk(chunk);
            }
            if (encipher) {
                encipher->startChunk(chunk);
            }
            for (std::size_t offset = 0; offset < size; offset += pieceSize) {
                const std::size_t part = std::min(pieceSize, size - offset);
                // Without a source nothing needs the bytes as read, so they are read straight
                // into place.
                std::uint8_t* const into = decipher ? read + offset : written + offset;
                // A short read would shift every later chunk boundary; a partial output is
                // worse than none.
                if (input.readAt(bodyOffset + start + offset, std::span(into, part)) != part) {
                    throw FileSystemError("Input file shrank while it was being processed",
                                          input.path());
                }
                if (decipher) {
                    decipher->process(read + offset, written + offset, part);
                }
                if (encipher) {
                    encipher->process(written + offset, written + offset, part);
                }
            }
            return 2 * size;
        };
    };
    std::uint64_t done = 0;
    const auto consume = [&](std::span<const std::uint8_t> slot) {
        if (isCancelled && isCancelled()) {
            throw GeneralError("Operation cancelled by user");
        }
        const auto read = slot.first(slot.size() / 2);
        const auto written = slot.subspan(slot.size() / 2);
        // The MAC runs over the bytes in order, so it cannot be spread over the helpers.
        if (sourceMac) {
            sourceMac->update(read);
        }
        if (targetMac) {
            targetMac->update(written);
        }
        output.write(written);
        done += written.size();
        if (afterChunk) {
            afterChunk(done, length);
        }
    };
    ChunkPipeline::run(chunks, 2 * format::chunkSize, makeProducer, consume);

    std::optional<Mac> storedMac;
    if (sourceMac) {
        Mac stored{};
        if (input.readAt(bodyOffset + length, stored) != stored.size()) {
            throw FileSystemError("Input file shrank while it was being processed", input.path());
        }
        storedMac = stored;
    }
    // Checked once everything is read and written, so a change at any time before the commit is
    // caught, also one behind chunks that were read ahead.
    input.requireUnchanged();
    if (sourceMac && !crypto::constantTimeEqual(sourceMac->finish(), *storedMac)) {
        throw FormatError(std::string(damagedMessage));
    }
    if (targetMac) {
        output.write(targetMac->finish());
    }
}

} // namespace selvarin::engine::detail
