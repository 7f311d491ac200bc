#pragma once

#include <QString>

#include <memory>

namespace selvarin::engine {
class FileLock;
}

namespace selvarin::services {

// Held by the one process of a user that watches folders (the window or `selvarin-cli watch run`),
// so two processes never encrypt the same new files. The system lets go of it when the process
// ends, however it ends.
class WatchingLock final {
public:
    WatchingLock();
    ~WatchingLock();
    WatchingLock(const WatchingLock&) = delete;
    WatchingLock& operator=(const WatchingLock&) = delete;

    // True when this process holds the lock on lockFile now (also when it already did).
    bool acquire(const QString& lockFile);
    void release() noexcept;
    [[nodiscard]] bool held() const noexcept { return m_lock != nullptr; }

private:
    std::unique_ptr<engine::FileLock> m_lock;
    QString m_file;
};

} // namespace selvarin::services
