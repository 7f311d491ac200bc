#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace selvarin::engine {

// Spreads a stream over the processor's cores: helper threads produce items (read and cipher) a
// few slots ahead, each item by one helper, while the calling thread consumes them (write,
// progress, cancellation) strictly in order. Consume therefore runs on the caller's thread; each
// producer is made on the caller and then used by one helper only, so state it owns (a cipher)
// is never shared. The first exception on either side stops everything and reaches the caller,
// after every item before the failed one was consumed.
class ChunkPipeline final {
public:
    using Produce = std::function<std::size_t(std::uint64_t item, std::span<std::uint8_t> slot)>;
    using MakeProducer = std::function<Produce()>;
    using Consume = std::function<void(std::span<const std::uint8_t> bytes)>;
    using AfterItem = std::function<void(std::uint64_t item)>;

    ChunkPipeline() = delete;

    // With few items threads cost more than they save, and everything runs on the caller.
    static void run(std::uint64_t items, std::size_t slotSize, const MakeProducer& makeProducer,
                    const Consume& consume);

    // For producers that finish their items themselves (each writes its own output in place):
    // the caller's thread produces too, beside the helpers, each thread with a slot of its own,
    // and after each item of its own the caller hands every item finished so far, in order, to
    // afterItem (progress, cancellation). No thread waits for another between items: on a
    // virtual machine, waking a sleeping thread costs more than the copy of a chunk. The first
    // exception stops everything and reaches the caller, after afterItem has seen every item
    // before the failed one.
    static void runInPlace(std::uint64_t items, std::size_t slotSize,
                           const MakeProducer& makeProducer, const AfterItem& afterItem);
};

} // namespace selvarin::engine
