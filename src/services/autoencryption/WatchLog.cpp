/*
 * Keeps a queue of time-stamped log entries and writes it to the stored records on the records
 * worker pool. add() starts writing only when no write runs and the log is not held. The writing
 * loop takes the whole queue in each round, so entries added while a write is awaited go out in
 * the next round. Readers and clear() first wait, polling, until no write runs, so they see or
 * erase every entry that was being written.
 */
#include "services/autoencryption/WatchLog.h"

#include "services/WorkerCall.h"
#include "services/WorkerPools.h"

#include "engine/base/Console.h"
#include "engine/base/EngineError.h"

#include <QCoroTimer>
#include <QDateTime>

#include <utility>

namespace selvarin::services {

WatchLog::WatchLog(AutoEncryptionRecords records, WorkerPools& pools, int capacity)
    : m_records(std::move(records))
    , m_pools(pools)
    , m_capacity(capacity) {}

QCoro::Task<void> WatchLog::add(QString message) {
    m_queue.push_back(QStringLiteral("[%1] %2").arg(
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")), message));
    if (m_writing || m_held) {
        co_return;
    }
    QCoro::Task<void> write = writeQueue();
    co_await std::move(write);
}

QCoro::Task<void> WatchLog::writeQueue() {
    m_writing = true;
    while (!m_queue.isEmpty() && !m_held) {
        // Swapping the queue out lets new entries collect for the next round while this batch is
        // written.
        const QStringList entries = std::exchange(m_queue, {});
        try {
            QCoro::Task<void> write = runOnWorker<void>(
                m_pools.records(),
                [records = m_records, entries, capacity = m_capacity](
                    const ProgressReport&) mutable { records.appendLog(entries, capacity); });
            co_await std::move(write);
        } catch (const std::exception& error) {
            printLine("Error logging activity: " + engine::errorText(error));
        }
    }
    m_writing = false;
}

QCoro::Task<void> WatchLog::untilWritten(std::chrono::milliseconds poll) {
    while (m_writing) {
        co_await QCoro::sleepFor(poll);
    }
}

QCoro::Task<QStringList> WatchLog::get() {
    QCoro::Task<void> written = untilWritten(std::chrono::milliseconds(5));
    co_await std::move(written);
    try {
        QCoro::Task<QStringList> read = runOnWorker<QStringList>(
            m_pools.records(),
            [records = m_records](const ProgressReport&) { return records.logs(); });
        co_return co_await std::move(read);
    } catch (const std::exception& error) {
        printLine("Error getting logs: " + engine::errorText(error));
        // A failed read is printed and answered with an empty list, whereas listOrThrow lets the
        // error propagate to its caller.
        co_return QStringList{};
    }
}

QCoro::Task<QStringList> WatchLog::listOrThrow() {
    QCoro::Task<void> written = untilWritten(std::chrono::milliseconds(5));
    co_await std::move(written);
    QCoro::Task<QStringList> read = runOnWorker<QStringList>(
        m_pools.records(), [records = m_records](const ProgressReport&) { return records.logs(); });
    co_return co_await std::move(read);
}

QCoro::Task<void> WatchLog::clear() {
    QCoro::Task<void> written = untilWritten(std::chrono::milliseconds(5));
    co_await std::move(written);
    try {
        QCoro::Task<void> clear = runOnWorker<void>(
            m_pools.records(),
            [records = m_records](const ProgressReport&) mutable { records.clearLogs(); });
        co_await std::move(clear);
    } catch (const std::exception& error) {
        printLine("Error clearing logs: " + engine::errorText(error));
    }
}

void WatchLog::release() {
    m_held = false;
    if (!m_queue.isEmpty()) {
        static_cast<void>(writeQueue());
    }
}

void WatchLog::discard() {
    // Entries already handed to a running write are no longer in the queue, so they are still
    // stored.
    m_queue.clear();
    m_held = false;
}

} // namespace selvarin::services
