/*
 * Holds an exclusive file lock through an owned engine lock object; resetting or destroying that
 * object gives the lock back, and the destructor does so.
 */
#include "services/autoencryption/WatchingLock.h"

#include "engine/base/EngineError.h"
#include "engine/files/FileLock.h"
#include "platform/NativeNames.h"

namespace selvarin::services {

WatchingLock::WatchingLock() = default;

WatchingLock::~WatchingLock() {
    release();
}

bool WatchingLock::acquire(const QString& lockFile) {
    // Asking again for the same file keeps the lock already held; asking for a different file
    // first lets the current one go.
    if (m_lock && m_file == lockFile) {
        return true;
    }
    release();
    try {
        // Tried once: another process that watches keeps the lock for as long as it runs.
        m_lock = std::make_unique<engine::FileLock>(platform::nativePathOf(lockFile).toStdString(),
                                                    engine::FileLock::Mode::exclusive,
                                                    std::chrono::milliseconds(0));
    } catch (const engine::EngineError&) {
        return false;
    }
    m_file = lockFile;
    return true;
}

void WatchingLock::release() noexcept {
    m_lock.reset();
}

} // namespace selvarin::services
