#include "engine/format/ContainerStream.h"

#include "engine/base/EngineError.h"
#include "engine/format/ChunkPipeline.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace selvarin::engine::detail {

namespace {

// Chunks are streamed in pieces of this size: read, cipher and write then touch memory that is
// still in the processor's cache, which makes the whole pass markedly faster than whole chunks.
constexpr std::size_t pieceSize = 128 * 1024;
static_assert(format::chunkSize % pieceSize == 0);

// A slot holds a chunk twice: as read, and as written, each with room for a chunk tag.
constexpr std::size_t slotHalf = format::chunkSize + format::chunkTagLength;

void relaxWhileWaiting() noexcept {
#if defined(__GNUC__) && (defined(__x86_64__) || defined(__i386__))
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// The other helper holds the turn for one piece's write, a few dozen microseconds: waiting for it
// awake is cheaper than being put to sleep and woken, which on a virtual machine costs more than
// the wait itself. Past a bound (the other helper descheduled) it sleeps after all.
std::unique_lock<std::mutex> awaitTurn(std::mutex& turn) {
    std::unique_lock lock(turn, std::try_to_lock);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::microseconds(200);
    while (!lock.owns_lock()) {
        if (std::chrono::steady_clock::now() >= giveUp) {
            lock.lock();
            break;
        }
        relaxWhileWaiting();
        static_cast<void>(lock.try_lock());
    }
    return lock;
}

[[noreturn]] void throwShrank(const InputFile& input) {
    throw FileSystemError("Input file shrank while it was being processed", input.path());
}

// What one helper owns to turn a chunk as read into a chunk as written; nothing is shared.
struct ChunkCiphers {
    std::unique_ptr<ChunkCipher> decipher;     // versions 1 and 2
    std::unique_ptr<SealedChunkCipher> opener; // version 3
    std::unique_ptr<ChunkCipher> encipher;     // versions 1 and 2
    std::unique_ptr<SealedChunkCipher> sealer; // version 3

    ChunkCiphers(const OpenedContainer* source, const NewContainer* target) {
        if (source != nullptr && source->version == format::versionThree) {
            opener = std::make_unique<SealedChunkCipher>(source->key, source->nonce, source->header,
                                                         crypto::AesGcm::Direction::Open);
        } else if (source != nullptr) {
            decipher = std::make_unique<ChunkCipher>(source->key, source->nonce);
        }
        if (target != nullptr && target->version == format::versionThree) {
            sealer = std::make_unique<SealedChunkCipher>(target->key, target->nonce, target->header,
                                                         crypto::AesGcm::Direction::Seal);
        } else if (target != nullptr) {
            encipher = std::make_unique<ChunkCipher>(target->key, target->nonce);
        }
    }
};

} // namespace

void ContainerStream::run(InputFile& input, WorkingFile& output) const {
    const int sourceVersion = source != nullptr ? source->version : 0;
    const int targetVersion = target != nullptr ? target->version : 0;
    const std::uint64_t inBody = source != nullptr ? format::headerLength : 0;
    const std::uint64_t outBody = target != nullptr ? format::headerLength : 0;
    if (input.size() < inBody) {
        throw FormatError("File too small to be valid encrypted file");
    }
    const std::uint64_t length = source != nullptr
                                     ? format::plaintextLength(sourceVersion, input.size() - inBody)
                                     : input.size();
    const std::uint64_t chunks = std::max(format::chunkCount(sourceVersion, length),
                                          format::chunkCount(targetVersion, length));
    const std::size_t outTag = format::chunkOverhead(targetVersion);

    std::unique_ptr<crypto::HmacSha256> sourceMac =
        source != nullptr ? startBodyMac(source->macKey, source->header) : nullptr;
    std::unique_ptr<crypto::HmacSha256> targetMac =
        target != nullptr ? startBodyMac(target->macKey, target->header) : nullptr;
    // A whole-body MAC runs over the bytes in order, so with one the helpers hand their chunks to
    // this thread to be written; without, each helper writes its own chunks in place and the two
    // cores share all the work.
    const bool inOrder = sourceMac != nullptr || targetMac != nullptr;
    if (target != nullptr) {
        output.write(target->header);
    }

    std::mutex writeTurn;
    const auto makeProducer = [&]() -> ChunkPipeline::Produce {
        auto ciphers = std::make_shared<ChunkCiphers>(source, target);
        return [&, ciphers](std::uint64_t chunk, std::span<std::uint8_t> slot) {
            const std::size_t size = format::chunkLength(length, chunk);
            const bool last = chunk + 1 == chunks;
            const std::uint64_t from = inBody + format::chunkOffset(sourceVersion, chunk);
            const std::uint64_t to = outBody + format::chunkOffset(targetVersion, chunk);
            // The bytes as read are kept apart only for a MAC that needs them; otherwise the
            // chunk is read straight into place and ciphered there.
            std::uint8_t* const read = sourceMac ? slot.data() : slot.data() + slotHalf;
            std::uint8_t* const written = slot.data() + slotHalf;
            ChunkCiphers& c = *ciphers;
            if (c.decipher) {
                c.decipher->startChunk(chunk);
            } else if (c.opener) {
                c.opener->startChunk(chunk, last);
            }
            if (c.encipher) {
                c.encipher->startChunk(chunk);
            } else if (c.sealer) {
                c.sealer->startChunk(chunk, last);
            }
            std::size_t flushed = 0; // of this chunk's bytes as written
            for (std::size_t offset = 0; offset < size; offset += pieceSize) {
                const std::size_t part = std::min(pieceSize, size - offset);
                // A short read would shift every later chunk boundary; a partial output is
                // worse than none.
                if (input.readAt(from + offset, std::span(read + offset, part)) != part) {
                    throwShrank(input);
                }
                if (c.decipher) {
                    c.decipher->process(read + offset, written + offset, part);
                } else if (c.opener) {
                    c.opener->process(read + offset, written + offset, part);
                }
                if (c.encipher) {
                    c.encipher->process(written + offset, written + offset, part);
                } else if (c.sealer) {
                    c.sealer->process(written + offset, written + offset, part);
                }
                if (!inOrder) {
                    // Writes to one file take turns in the kernel, where a waiting thread spins:
                    // while the other helper writes, this one seals its next piece instead.
                    const std::unique_lock turn(writeTurn, std::try_to_lock);
                    if (turn.owns_lock()) {
                        output.writeAt(to + flushed,
                                       std::span(written + flushed, offset + part - flushed));
                        flushed = offset + part;
                    }
                }
            }
            if (c.opener) {
                crypto::GcmTag tag{};
                if (input.readAt(from + size, tag) != tag.size()) {
                    throwShrank(input);
                }
                if (!c.opener->open(tag)) {
                    // A file changed under us is reported as that, not as damage.
                    input.requireUnchanged();
                    throw FormatError(std::string(damagedMessage));
                }
            }
            if (c.sealer) {
                const crypto::GcmTag tag = c.sealer->seal();
                std::copy(tag.begin(), tag.end(), written + size);
            }
            if (!inOrder && flushed < size + outTag) {
                const std::unique_lock turn = awaitTurn(writeTurn);
                output.writeAt(to + flushed, std::span(written + flushed, size + outTag - flushed));
            }
            return slot.size();
        };
    };

    const auto stopIfCancelled = [&] {
        if (isCancelled && isCancelled()) {
            throw GeneralError("Operation cancelled by user");
        }
    };
    std::uint64_t done = 0;
    const auto reportChunk = [&](std::uint64_t chunk) {
        const std::size_t size = format::chunkLength(length, chunk);
        done += size;
        // An empty input has one empty chunk in version 3, and no progress to speak of.
        if (afterChunk && size > 0) {
            afterChunk(done, length);
        }
    };
    if (inOrder) {
        std::uint64_t consumed = 0;
        const auto consume = [&](std::span<const std::uint8_t> slot) {
            stopIfCancelled();
            const std::size_t size = format::chunkLength(length, consumed);
            if (sourceMac) {
                sourceMac->update(slot.first(size));
            }
            const auto written = slot.subspan(slotHalf, size + outTag);
            if (targetMac) {
                targetMac->update(written);
            }
            output.write(written);
            reportChunk(consumed++);
        };
        ChunkPipeline::run(chunks, 2 * slotHalf, makeProducer, consume);
    } else {
        ChunkPipeline::runInPlace(chunks, 2 * slotHalf, makeProducer, [&](std::uint64_t chunk) {
            stopIfCancelled();
            reportChunk(chunk);
        });
    }

    std::optional<Mac> storedMac;
    if (sourceMac) {
        Mac stored{};
        if (input.readAt(inBody + length, stored) != stored.size()) {
            throwShrank(input);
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
