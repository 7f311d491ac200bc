/*
 * Checks that ChunkPipeline::run gives every item to the consumer on the calling thread, in item
 * order, even when producers finish out of order. It also checks how failures travel: a producer
 * that throws at a chosen item, and a consumer that throws partway through. Each slot carries its
 * item number and a length, so the consumer can check both.
 */
#include "engine/ChunkPipeline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <thread>

using selvarin::engine::ChunkPipeline;

namespace {

constexpr std::size_t slotSize = 16;

// Producers stamp each slot with its item number and take uneven time, so helpers finish out of
// order; the consumer must still see items strictly in order.
ChunkPipeline::MakeProducer stampingProducer(std::uint64_t failAt = ~std::uint64_t{0}) {
    return [failAt] {
        return [failAt](std::uint64_t item, std::span<std::uint8_t> slot) -> std::size_t {
            // The delay is (item * 37) % 300 microseconds: item 8 sleeps 296 and item 9 only 33,
            // so later items often finish first.
            std::this_thread::sleep_for(std::chrono::microseconds((item * 37) % 300));
            if (item == failAt) {
                throw std::runtime_error("produce failed");
            }
            std::fill(slot.begin(), slot.end(), static_cast<std::uint8_t>(item));
            // Lengths cycle from 1 to 16: item 0 gives 1 byte and item 17 gives 2. The consumer
            // checks that the same length reaches it.
            return item % slotSize + 1;
        };
    };
}

} // namespace

TEST(ChunkPipeline, ConsumesEveryItemInOrderOnTheCallingThread) {
    for (const std::uint64_t items : {0, 1, 2, 3, 60}) {
        std::vector<std::uint64_t> seen;
        const auto caller = std::this_thread::get_id();
        ChunkPipeline::run(items, slotSize, stampingProducer(), [&](auto bytes) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            // The expected item comes from how many items have arrived so far, so an item
            // delivered early would fail the stamp and length checks.
            const std::uint64_t item = seen.size();
            EXPECT_EQ(bytes.size(), item % slotSize + 1);
            EXPECT_EQ(bytes[0], static_cast<std::uint8_t>(item));
            seen.push_back(item);
        });
        EXPECT_EQ(seen.size(), items);
    }
}

TEST(ChunkPipeline, AProducerFailureArrivesAfterTheItemsBeforeIt) {
    for (const std::uint64_t failAt : {0, 1, 17, 59}) {
        std::uint64_t consumed = 0;
        try {
            ChunkPipeline::run(60, slotSize, stampingProducer(failAt), [&](auto) { ++consumed; });
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "produce failed");
        }
        // Exactly failAt items consumed means every item before the failing one arrived, and none
        // after it.
        EXPECT_EQ(consumed, failAt);
    }
}

TEST(ChunkPipeline, AConsumerFailureStopsTheHelpers) {
    std::uint64_t consumed = 0;
    EXPECT_THROW(ChunkPipeline::run(1000, slotSize, stampingProducer(),
                                    [&](auto) {
                                        if (++consumed == 5) {
                                            throw std::logic_error("stop");
                                        }
                                    }),
                 std::logic_error);
    // The consumer is not called again after its own exception, which run passes back out.
    EXPECT_EQ(consumed, 5u);
}
