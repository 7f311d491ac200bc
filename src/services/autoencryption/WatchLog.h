#pragma once

#include "services/autoencryption/AutoEncryptionRecords.h"

#include <QCoroTask>
#include <QStringList>

#include <chrono>

namespace selvarin::services {

class WorkerPools;

// The log of auto-encryption: entries stamped with their time, queued and written to the stored
// record on the records worker. Under a burst of files one write takes every entry that queued
// meanwhile, instead of one rewrite of the preferences per entry. Use from one thread.
class WatchLog final {
public:
    WatchLog(AutoEncryptionRecords records, WorkerPools& pools, int capacity);

    // Queues message and writes the queue unless a write runs (it takes the entry too) or the
    // log is held.
    QCoro::Task<void> add(QString message);
    // The stored entries once the queue is written; empty when they cannot be read.
    QCoro::Task<QStringList> get();
    // The same, failing when the stored log is not a list of text.
    QCoro::Task<QStringList> listOrThrow();
    QCoro::Task<void> clear();

    // Completes when no write runs, looking again every poll.
    QCoro::Task<void> untilWritten(std::chrono::milliseconds poll);
    // Entries wait in the queue until release() or discard(): the stored records are being
    // erased and a write queued on the records worker would land after the erasure.
    void hold() { m_held = true; }
    // Writes what waited meanwhile.
    void release();
    // Drops what waited meanwhile.
    void discard();

private:
    // Writes the entries waiting for the log until none is left.
    QCoro::Task<void> writeQueue();

    AutoEncryptionRecords m_records;
    WorkerPools& m_pools;
    int m_capacity;
    QStringList m_queue; // entries waiting for the next write of the log
    bool m_writing = false;
    bool m_held = false;
};

} // namespace selvarin::services
