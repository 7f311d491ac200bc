/*
 * Exercises ChunkPipeline::run and runInPlace with items numbered from zero: producers fill
 * fixed-size slots on helper threads, and the caller's thread sees results strictly in item order.
 * run hands the filled bytes to a consumer, while runInPlace reports only the item number. The
 * tests cover empty and short runs, a producer's exception arriving after every earlier item, and
 * a caller's exception ending the work early. Producers come from a factory, and the in-place
 * tests check that no made producer is called from two threads.
 */
#include "engine/format/ChunkPipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <numeric>
#include <stdexcept>
#include <thread>

using selvarin::engine::ChunkPipeline;

namespace {

// Slot size in bytes; producers report lengths from 1 to 16, so every length fits.
constexpr std::size_t slotSize = 16;

// Producers stamp each slot with its item number and take uneven time, so helpers finish out of
// order; the consumer must still see items strictly in order.
ChunkPipeline::MakeProducer stampingProducer(std::uint64_t failAt = ~std::uint64_t{0}) {
    // Each call of the returned factory makes a new producer; the default failAt is the largest
    // uint64_t, which no item here reaches.
    return [failAt] {
        return [failAt](std::uint64_t item, std::span<std::uint8_t> slot) -> std::size_t {
            // Uneven sleeps put helpers out of order: item 8 sleeps 296 µs, item 9 only 33 µs.
            std::this_thread::sleep_for(std::chrono::microseconds((item * 37) % 300));
            if (item == failAt) {
                throw std::runtime_error("produce failed");
            }
            std::fill(slot.begin(), slot.end(), static_cast<std::uint8_t>(item));
            // Reported length, e.g. item 17 gives 17 % 16 + 1 = 2.
            return item % slotSize + 1;
        };
    };
}

} // namespace

TEST(ChunkPipeline, ConsumesEveryItemInOrderOnTheCallingThread) {
    // Zero items checks that the consumer is never called.
    for (const std::uint64_t items : {0, 1, 2, 3, 60}) {
        std::vector<std::uint64_t> seen;
        const auto caller = std::this_thread::get_id();
        ChunkPipeline::run(items, slotSize, stampingProducer(), [&](auto bytes) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            // The expected item number is the count seen so far, so an out-of-order delivery fails
            // the length and stamp checks.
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
        // Exactly the items before failAt are consumed, e.g. 17 for failAt 17.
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
    // No item after the throwing one reaches the consumer.
    EXPECT_EQ(consumed, 5u);
}

// Producers that finish their own items: every item is produced once, by one thread per
// producer, and reported on the caller's thread strictly in order.
TEST(ChunkPipeline, InPlaceReportsEveryItemOnceAndInOrderOnTheCallingThread) {
    for (const std::uint64_t items : {0, 1, 2, 3, 60}) {
        std::mutex mutex;
        std::vector<int> produced(items, 0);
        std::vector<std::uint64_t> reported;
        const auto caller = std::this_thread::get_id();
        const auto makeProducer = [&] {
            // Each made producer gets its own owner slot, set on its first call to the calling
            // thread.
            auto owner = std::make_shared<std::thread::id>();
            return ChunkPipeline::Produce(
                [&, owner](std::uint64_t item, std::span<std::uint8_t> slot) {
                    if (*owner == std::thread::id()) {
                        *owner = std::this_thread::get_id();
                    }
                    // Any later call from a different thread fails here.
                    EXPECT_EQ(*owner, std::this_thread::get_id()) << "a producer shared by threads";
                    EXPECT_EQ(slot.size(), slotSize);
                    std::this_thread::sleep_for(std::chrono::microseconds((item * 37) % 300));
                    // produced is shared by the helpers and the caller, hence the lock.
                    const std::lock_guard lock(mutex);
                    ++produced[item];
                    return slot.size();
                });
        };
        ChunkPipeline::runInPlace(items, slotSize, makeProducer, [&](std::uint64_t item) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            const std::lock_guard lock(mutex);
            EXPECT_EQ(produced[item], 1) << "reported before it was produced";
            reported.push_back(item);
        });
        std::vector<std::uint64_t> expected(items);
        std::iota(expected.begin(), expected.end(), 0);
        EXPECT_EQ(reported, expected);
        // Every item produced exactly once.
        EXPECT_EQ(std::count(produced.begin(), produced.end(), 1), static_cast<long>(items));
    }
}

TEST(ChunkPipeline, InPlaceFailuresArriveAfterTheItemsBeforeThemAndStopTheHelpers) {
    // A producer failure: every item before it is reported, none from it on.
    for (const std::uint64_t failAt : {0, 1, 17, 59}) {
        std::vector<std::uint64_t> reported;
        try {
            // The same failing producer, now run in place.
            ChunkPipeline::runInPlace(60, slotSize, stampingProducer(failAt),
                                      [&](std::uint64_t item) { reported.push_back(item); });
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "produce failed");
        }
        EXPECT_EQ(reported.size(), failAt);
        for (std::size_t i = 0; i < reported.size(); ++i) {
            EXPECT_EQ(reported[i], i);
        }
    }
    // The caller's own failure (a cancellation) stops the helpers long before the end.
    std::atomic<std::uint64_t> produced = 0;
    const auto counting = [&] {
        return ChunkPipeline::Produce([&](std::uint64_t, std::span<std::uint8_t> slot) {
            ++produced;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            return slot.size();
        });
    };
    EXPECT_THROW(ChunkPipeline::runInPlace(100000, slotSize, counting,
                                           [&](std::uint64_t item) {
                                               if (item == 5) {
                                                   throw std::logic_error("cancelled");
                                               }
                                           }),
                 std::logic_error);
    // The bound shows the helpers stopped soon after item 5 failed instead of running through all
    // 100000 items.
    EXPECT_LT(produced.load(), 1000u);
}
