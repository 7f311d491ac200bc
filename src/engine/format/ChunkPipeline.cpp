/*
 * Runs a numbered sequence of items either on the calling thread or across helper threads. In run,
 * Exchange acts as a ring of slotCount buffers. Producer threads claim numbers in order, fill slot
 * item % slotCount and publish it, while the caller awaits each item in order, consumes it and
 * releases the slot for the item slotCount further on. In runInPlace, InPlaceWork hands out
 * numbers from an atomic counter and only marks items finished; the caller, itself a producer,
 * reports the finished prefix. Fewer than fewestItemsForThreads items run wholly on the caller,
 * and the failure kept is the one for the lowest-numbered item.
 */
#include "engine/format/ChunkPipeline.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace selvarin::engine {

namespace {

// run starts this many helper threads; runInPlace starts one fewer and lets the caller produce as
// well.
constexpr std::size_t producerCount = 2;
// At most four items are claimed but not yet released, so Exchange holds four slots however long
// the stream is.
constexpr std::size_t slotCount = 4;
// With 0, 1 or 2 items everything runs on the caller.
constexpr std::uint64_t fewestItemsForThreads = 3;
// Marks an empty slot and the end of work; a real item is always below items, so it never equals
// this value.
constexpr std::uint64_t noItem = ~std::uint64_t{0};

class Exchange final {
public:
    // Every slot starts empty (noItem), and the storage is left uninitialised because a producer
    // writes a slot before await can hand it out.
    Exchange(std::uint64_t items, std::size_t slotSize)
        : m_items(items)
        , m_slotSize(slotSize)
        , m_storage(std::make_unique_for_overwrite<std::uint8_t[]>(slotSize * slotCount))
        , m_readyItem(slotCount, noItem)
        , m_sizes(slotCount, 0) {}

    // With four slots, item 5 lands in slot 1, the same slot as item 1; this is why claim gives
    // out item 5 only after item 1 is released.
    std::span<std::uint8_t> slot(std::uint64_t item) {
        return {m_storage.get() + (item % slotCount) * m_slotSize, m_slotSize};
    }

    // Producer side: the next item whose slot is free, or noItem when there is nothing left to do.
    std::uint64_t claim() {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] {
            // m_nextItem - m_consumed counts items claimed but not released; for example, with 2
            // consumed, items up to 5 may be claimed and a claim for 6 sleeps.
            return m_stopping || m_nextItem >= m_items || m_nextItem - m_consumed < slotCount;
        });
        if (m_stopping || m_nextItem >= m_items) {
            return noItem;
        }
        return m_nextItem++;
    }

    void publish(std::uint64_t item, std::size_t size) {
        {
            const std::lock_guard lock(m_mutex);
            // The size is stored together with the item number under the lock, so await never
            // pairs an item with a stale size.
            m_sizes[item % slotCount] = size;
            m_readyItem[item % slotCount] = item;
        }
        m_changed.notify_all();
    }

    void fail(std::uint64_t item, std::exception_ptr error) {
        {
            const std::lock_guard lock(m_mutex);
            // The lowest failing item wins, so the caller stops at the first item in order that
            // could not be produced, even if a later item failed earlier in time.
            if (!m_error || item < m_errorItem) {
                m_error = std::move(error);
                m_errorItem = item;
            }
        }
        m_changed.notify_all();
    }

    // Consumer side: waits for the item, or rethrows the failure that stands in its way.
    std::span<const std::uint8_t> await(std::uint64_t item) {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] {
            // An error for a later item does not end the wait, so items before it still arrive and
            // are consumed first.
            return m_readyItem[item % slotCount] == item || (m_error && m_errorItem <= item);
        });
        if (m_readyItem[item % slotCount] != item) {
            std::rethrow_exception(m_error);
        }
        // The span points into the slot and stays valid until release lets a producer reuse it.
        return slot(item).first(m_sizes[item % slotCount]);
    }

    void release(std::uint64_t item) {
        {
            const std::lock_guard lock(m_mutex);
            // Emptying the slot and counting it consumed under one lock is what lets claim hand
            // out item + slotCount.
            m_readyItem[item % slotCount] = noItem;
            ++m_consumed;
        }
        m_changed.notify_all();
    }

    // Wakes producers waiting in claim so that they return noItem and can be joined.
    void stop() {
        {
            const std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_changed.notify_all();
    }

private:
    const std::uint64_t m_items;
    const std::size_t m_slotSize;
    std::unique_ptr<std::uint8_t[]> m_storage;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::uint64_t> m_readyItem;
    std::vector<std::size_t> m_sizes;
    std::uint64_t m_nextItem = 0;
    std::uint64_t m_consumed = 0;
    bool m_stopping = false;
    std::exception_ptr m_error;
    std::uint64_t m_errorItem = noItem;
};

// One slot is reused for every item, since each item is consumed before the next is produced.
void runOnCaller(std::uint64_t items, std::size_t slotSize, const ChunkPipeline::Produce& produce,
                 const ChunkPipeline::Consume& consume) {
    auto slot = std::make_unique_for_overwrite<std::uint8_t[]>(slotSize);
    for (std::uint64_t item = 0; item < items; ++item) {
        const std::size_t size = produce(item, std::span(slot.get(), slotSize));
        consume(std::span(slot.get(), size));
    }
}

// What the threads of runInPlace share: the next item to take, which items are finished, and the
// first failure.
class InPlaceWork final {
public:
    InPlaceWork(std::uint64_t items, std::size_t helpers)
        : m_items(items)
        , m_helpers(helpers)
        , m_finished(items, false) {}

    // The stop flag is read without ordering, so at worst a producer takes one more item after a
    // stop.
    std::uint64_t claim() {
        if (m_stopping.load(std::memory_order_relaxed)) {
            return noItem;
        }
        // The counter runs past items as threads keep asking, but those numbers come back as
        // noItem, so each real item goes to exactly one thread.
        const std::uint64_t item = m_next.fetch_add(1, std::memory_order_relaxed);
        return item < m_items ? item : noItem;
    }

    void finish(std::uint64_t item) {
        {
            const std::lock_guard lock(m_mutex);
            // m_finished is a vector<bool>, whose elements share words, so every access to it is
            // made under the mutex.
            m_finished[item] = true;
        }
        // Without a waiter (the caller waits only at the end) this makes no system call.
        m_changed.notify_one();
    }

    void fail(std::uint64_t item, std::exception_ptr error) {
        {
            const std::lock_guard lock(m_mutex);
            if (!m_error || item < m_errorItem) {
                m_error = std::move(error);
                m_errorItem = item;
            }
        }
        // A failure also stops further claims, so the threads wind down after their current item.
        stop();
    }

    void stop() {
        m_stopping = true;
        m_changed.notify_one();
    }

    void helperDone() {
        {
            const std::lock_guard lock(m_mutex);
            ++m_helpersDone;
        }
        m_changed.notify_one();
    }

    // Whether item is finished; with wait, blocks until it is or no helper can finish it.
    bool isFinished(std::uint64_t item, bool wait) {
        std::unique_lock lock(m_mutex);
        if (wait) {
            // Counting finished helpers ends the wait for an item that a failed or stopped helper
            // will never finish, instead of blocking forever.
            m_changed.wait(lock, [&] { return m_finished[item] || m_helpersDone == m_helpers; });
        }
        return m_finished[item];
    }

    void rethrowFailure() {
        const std::lock_guard lock(m_mutex);
        if (m_error) {
            std::rethrow_exception(m_error);
        }
    }

private:
    const std::uint64_t m_items;
    const std::size_t m_helpers;
    std::atomic<std::uint64_t> m_next = 0;
    std::atomic<bool> m_stopping = false;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<bool> m_finished;
    std::size_t m_helpersDone = 0;
    std::exception_ptr m_error;
    std::uint64_t m_errorItem = noItem;
};

} // namespace

void ChunkPipeline::runInPlace(std::uint64_t items, std::size_t slotSize,
                               const MakeProducer& makeProducer, const AfterItem& afterItem) {
    if (items < fewestItemsForThreads) {
        std::uint64_t item = 0;
        // The counter in the lambda numbers the items as they are consumed, so afterItem sees 0,
        // 1, 2 in order.
        runOnCaller(items, slotSize, makeProducer(), [&](auto) { afterItem(item++); });
        return;
    }

    // This gives one helper thread; the caller is the second producer.
    const std::size_t helperCount = producerCount - 1;
    InPlaceWork work(items, helperCount);
    std::vector<Produce> producers;
    for (std::size_t i = 0; i < producerCount; ++i) {
        producers.push_back(makeProducer());
    }
    // Takes items until none is left or a producer failed; what afterOwnItem throws (the
    // caller's cancellation) goes on to the caller.
    const auto produceUntilDone = [&work, slotSize](const Produce& produce,
                                                    const auto& afterOwnItem) {
        const auto slot = std::make_unique_for_overwrite<std::uint8_t[]>(slotSize);
        for (std::uint64_t item = work.claim(); item != noItem; item = work.claim()) {
            try {
                produce(item, std::span(slot.get(), slotSize));
            } catch (...) {
                work.fail(item, std::current_exception());
                return;
            }
            // finish comes before afterOwnItem, so the item just produced is already among those
            // that report can hand on.
            work.finish(item);
            afterOwnItem();
        }
    };
    std::uint64_t reported = 0;
    const auto report = [&](bool wait) {
        // Only the unbroken prefix of finished items is handed on: if items 0 and 2 are done but 1
        // is not, only 0 goes to afterItem until 1 finishes.
        while (reported < items && work.isFinished(reported, wait)) {
            afterItem(reported++);
        }
    };
    std::vector<std::thread> helpers;
    try {
        for (std::size_t i = 0; i < helperCount; ++i) {
            // Helper i uses producers[i + 1]; producers[0] belongs to the caller.
            helpers.emplace_back([&, i] {
                produceUntilDone(producers[i + 1], [] {});
                // Counted even when the helper stopped on a failure, so the caller's final wait
                // can end.
                work.helperDone();
            });
        }
        produceUntilDone(producers[0], [&] { report(false); });
        // Once the caller runs out of items it waits for the rest, stopping early if every helper
        // is done; items never finished are not reported.
        report(true);
    } catch (...) {
        // Stopping before the join lets the helper leave after its current item instead of
        // producing the rest of the stream.
        work.stop();
        for (auto& helper : helpers) {
            helper.join();
        }
        throw;
    }
    for (auto& helper : helpers) {
        helper.join();
    }
    // A producer failure surfaces only after the joins, when every finished item before the first
    // unfinished one has been reported.
    work.rethrowFailure();
}

void ChunkPipeline::run(std::uint64_t items, std::size_t slotSize, const MakeProducer& makeProducer,
                        const Consume& consume) {
    if (items < fewestItemsForThreads) {
        runOnCaller(items, slotSize, makeProducer(), consume);
        return;
    }

    Exchange exchange(items, slotSize);
    std::vector<Produce> producers;
    for (std::size_t i = 0; i < producerCount; ++i) {
        producers.push_back(makeProducer());
    }
    std::vector<std::thread> helpers;
    // Shared by both exits: stop frees producers waiting in claim, then every thread is joined
    // before exchange goes out of scope.
    const auto finish = [&] {
        exchange.stop();
        for (auto& helper : helpers) {
            helper.join();
        }
    };
    try {
        for (auto& produce : producers) {
            // Here every producer runs on a helper thread, and the caller only consumes.
            helpers.emplace_back([&exchange, &produce] {
                for (std::uint64_t item = exchange.claim(); item != noItem;
                     item = exchange.claim()) {
                    try {
                        // produce writes into the item's slot and returns the number of bytes
                        // used, which becomes the length that await hands back.
                        exchange.publish(item, produce(item, exchange.slot(item)));
                    } catch (...) {
                        exchange.fail(item, std::current_exception());
                        return;
                    }
                }
            });
        }
        // Items are consumed strictly by number, and await rethrows a producer failure only once
        // every earlier item has been consumed.
        for (std::uint64_t item = 0; item < items; ++item) {
            consume(exchange.await(item));
            exchange.release(item);
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

} // namespace selvarin::engine
