#pragma once

#include <QThreadPool>

namespace selvarin::services {

// Every worker thread of the process, in pools named for what runs on them. Built once by the
// composition root and handed down; work reaches a pool through QtConcurrent::run (directly or
// through runOnWorker), never QThreadPool::start, so that the thread sanitizer sees the
// hand-offs it knows. The pools wait for the work in hand when they go.
class WorkerPools final {
public:
    WorkerPools();
    ~WorkerPools();
    WorkerPools(const WorkerPools&) = delete;
    WorkerPools& operator=(const WorkerPools&) = delete;

    // Waits until every pool has finished the work in hand and in its queue.
    void waitForDone();

    // One thread: every read and change of a stored record (preferences entries, the hidden
    // files registry, the auto-encryption configuration and log, the login history, the reset of
    // application data), one after another in the order they were queued, so no two changes of
    // this process interleave and none overtakes another.
    [[nodiscard]] QThreadPool* records() noexcept { return &m_records; }
    // Encryption and decryption of the files a user picked, a bounded number at a time.
    [[nodiscard]] QThreadPool* fileJobs() noexcept { return &m_fileJobs; }
    // Folder watching: encryptions of the files that appear, and the walks that look for files
    // to encrypt that were there before.
    [[nodiscard]] QThreadPool* watchedFiles() noexcept { return &m_watchedFiles; }
    // The watchers' walks of their trees (at start, for a new folder, after dropped events); apart
    // from the encryptions, so that a burst of them never delays a watch.
    [[nodiscard]] QThreadPool* watcherWalks() noexcept { return &m_watcherWalks; }
    // The slow hashing of login and account passwords and the reading of the users file.
    [[nodiscard]] QThreadPool* passwordChecks() noexcept { return &m_passwordChecks; }
    // The screens' and flows' short blocking steps: checks of picked files, key checks,
    // deletions, folder walks for lists, so that none runs on the user-interface thread.
    [[nodiscard]] QThreadPool* screenWork() noexcept { return &m_screenWork; }

private:
    QThreadPool m_records;
    QThreadPool m_fileJobs;
    QThreadPool m_watchedFiles;
    QThreadPool m_watcherWalks;
    QThreadPool m_passwordChecks;
    QThreadPool m_screenWork;
};

} // namespace selvarin::services
