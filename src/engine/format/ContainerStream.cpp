#include "engine/format/ContainerStream.h"

#include "engine/base/EngineError.h"
#include "engine/format/ChunkPipeline.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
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

// Where one pass's bytes are; the same for every chunk of it.
struct StreamLayout {
    int sourceVersion = 0;
    int targetVersion = 0;
    std::uint64_t inBody = 0;  // where the source's chunks start in the input
    std::uint64_t outBody = 0; // where the target's chunks start in the output
    std::uint64_t length = 0;  // of the plaintext
    std::uint64_t chunks = 0;
    std::size_t outTag = 0; // what a chunk as written adds to its plaintext
};

StreamLayout layoutOf(const OpenedContainer* source, const NewContainer* target,
                      std::uint64_t inputSize) {
    StreamLayout layout;
    layout.sourceVersion = source != nullptr ? source->version : 0;
    layout.targetVersion = target != nullptr ? target->version : 0;
    layout.inBody = source != nullptr ? format::headerLength : 0;
    layout.outBody = target != nullptr ? format::headerLength : 0;
    if (inputSize < layout.inBody) {
        throw FormatError("File too small to be valid encrypted file");
    }
    layout.length = source != nullptr
                        ? format::plaintextLength(layout.sourceVersion, inputSize - layout.inBody)
                        : inputSize;
    layout.chunks = std::max(format::chunkCount(layout.sourceVersion, layout.length),
                             format::chunkCount(layout.targetVersion, layout.length));
    layout.outTag = format::chunkOverhead(layout.targetVersion);
    return layout;
}

// Turns chunks as read into chunks as written, piece by piece, for one helper thread: the
// ciphers are its own, the input, the output and the turn to write are shared. With inOrder the
// chunk as written stays in its slot for the caller to write; otherwise it writes the chunk at
// its own offset. keepRead keeps the bytes as read apart, for a MAC over them.
class ChunkTransform final {
public:
    ChunkTransform(const StreamLayout& layout, const OpenedContainer* source,
                   const NewContainer* target, InputFile& input, WorkingFile& output,
                   std::mutex& writeTurn, bool inOrder, bool keepRead)
        : m_layout(layout)
        , m_ciphers(source, target)
        , m_input(input)
        , m_output(output)
        , m_writeTurn(writeTurn)
        , m_inOrder(inOrder)
        , m_keepRead(keepRead) {}

    std::size_t operator()(std::uint64_t chunk, std::span<std::uint8_t> slot) {
        const std::size_t size = format::chunkLength(m_layout.length, chunk);
        const std::uint64_t from =
            m_layout.inBody + format::chunkOffset(m_layout.sourceVersion, chunk);
        const std::uint64_t to =
            m_layout.outBody + format::chunkOffset(m_layout.targetVersion, chunk);
        // The bytes as read are kept apart only for a MAC that needs them; otherwise the chunk is
        // read straight into place and ciphered there.
        std::uint8_t* const read = m_keepRead ? slot.data() : slot.data() + slotHalf;
        std::uint8_t* const written = slot.data() + slotHalf;
        startChunk(chunk, chunk + 1 == m_layout.chunks);
        std::size_t flushed = 0; // of this chunk's bytes as written
        for (std::size_t offset = 0; offset < size; offset += pieceSize) {
            const std::size_t part = std::min(pieceSize, size - offset);
            // A short read would shift every later chunk boundary; a partial output is worse
            // than none.
            if (m_input.readAt(from + offset, std::span(read + offset, part)) != part) {
                throwShrank(m_input);
            }
            cipher(read + offset, written + offset, part);
            if (!m_inOrder) {
                // Writes to one file take turns in the kernel, where a waiting thread spins:
                // while the other helper writes, this one seals its next piece instead.
                const std::unique_lock turn(m_writeTurn, std::try_to_lock);
                if (turn.owns_lock()) {
                    m_output.writeAt(to + flushed,
                                     std::span(written + flushed, offset + part - flushed));
                    flushed = offset + part;
                }
            }
        }
        finishTag(from + size, written + size);
        const std::size_t total = size + m_layout.outTag;
        if (!m_inOrder && flushed < total) {
            const std::unique_lock turn = awaitTurn(m_writeTurn);
            m_output.writeAt(to + flushed, std::span(written + flushed, total - flushed));
        }
        return slot.size();
    }

private:
    void startChunk(std::uint64_t chunk, bool last) {
        if (m_ciphers.decipher) {
            m_ciphers.decipher->startChunk(chunk);
        } else if (m_ciphers.opener) {
            m_ciphers.opener->startChunk(chunk, last);
        }
        if (m_ciphers.encipher) {
            m_ciphers.encipher->startChunk(chunk);
        } else if (m_ciphers.sealer) {
            m_ciphers.sealer->startChunk(chunk, last);
        }
    }

    void cipher(const std::uint8_t* read, std::uint8_t* written, std::size_t part) {
        if (m_ciphers.decipher) {
            m_ciphers.decipher->process(read, written, part);
        } else if (m_ciphers.opener) {
            m_ciphers.opener->process(read, written, part);
        }
        if (m_ciphers.encipher) {
            m_ciphers.encipher->process(written, written, part);
        } else if (m_ciphers.sealer) {
            m_ciphers.sealer->process(written, written, part);
        }
    }

    // A version 3 source's tag, read from tagAt, must open the chunk; a version 3 target's tag
    // goes after the chunk as written.
    void finishTag(std::uint64_t tagAt, std::uint8_t* afterWritten) {
        if (m_ciphers.opener) {
            crypto::GcmTag tag{};
            if (m_input.readAt(tagAt, tag) != tag.size()) {
                throwShrank(m_input);
            }
            if (!m_ciphers.opener->open(tag)) {
                // A file changed under us is reported as that, not as damage.
                m_input.requireUnchanged();
                throw FormatError(std::string(damagedMessage));
            }
        }
        if (m_ciphers.sealer) {
            const crypto::GcmTag tag = m_ciphers.sealer->seal();
            std::copy(tag.begin(), tag.end(), afterWritten);
        }
    }

    const StreamLayout& m_layout;
    ChunkCiphers m_ciphers;
    InputFile& m_input;
    WorkingFile& m_output;
    std::mutex& m_writeTurn;
    const bool m_inOrder;
    const bool m_keepRead;
};

// A version 2 source's body MAC, stored after its chunks, must match what was read.
void checkSourceMac(InputFile& input, const StreamLayout& layout, crypto::HmacSha256& sourceMac) {
    Mac stored{};
    if (input.readAt(layout.inBody + layout.length, stored) != stored.size()) {
        throwShrank(input);
    }
    // Checked once everything is read and written, so a change at any time before the commit is
    // caught, also one behind chunks that were read ahead.
    input.requireUnchanged();
    if (!crypto::constantTimeEqual(sourceMac.finish(), stored)) {
        throw FormatError(std::string(damagedMessage));
    }
}

} // namespace

void ContainerStream::run(InputFile& input, WorkingFile& output) const {
    const StreamLayout layout = layoutOf(source, target, input.size());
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
        auto transform = std::make_shared<ChunkTransform>(layout, source, target, input, output,
                                                          writeTurn, inOrder, sourceMac != nullptr);
        return [transform](std::uint64_t chunk, std::span<std::uint8_t> slot) {
            return (*transform)(chunk, slot);
        };
    };
    const auto stopIfCancelled = [&] {
        if (isCancelled && isCancelled()) {
            throw GeneralError("Operation cancelled by user");
        }
    };
    std::uint64_t done = 0;
    const auto reportChunk = [&](std::uint64_t chunk) {
        const std::size_t size = format::chunkLength(layout.length, chunk);
        done += size;
        // An empty input has one empty chunk in version 3, and no progress to speak of.
        if (afterChunk && size > 0) {
            afterChunk(done, layout.length);
        }
    };
    if (inOrder) {
        std::uint64_t consumed = 0;
        const auto consume = [&](std::span<const std::uint8_t> slot) {
            stopIfCancelled();
            const std::size_t size = format::chunkLength(layout.length, consumed);
            if (sourceMac) {
                sourceMac->update(slot.first(size));
            }
            const auto written = slot.subspan(slotHalf, size + layout.outTag);
            if (targetMac) {
                targetMac->update(written);
            }
            output.write(written);
            reportChunk(consumed++);
        };
        ChunkPipeline::run(layout.chunks, 2 * slotHalf, makeProducer, consume);
    } else {
        ChunkPipeline::runInPlace(layout.chunks, 2 * slotHalf, makeProducer,
                                  [&](std::uint64_t chunk) {
                                      stopIfCancelled();
                                      reportChunk(chunk);
                                  });
    }

    if (sourceMac) {
        checkSourceMac(input, layout, *sourceMac);
    } else {
        input.requireUnchanged();
    }
    if (targetMac) {
        output.write(targetMac->finish());
    }
}

} // namespace selvarin::engine::detail
