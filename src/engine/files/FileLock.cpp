#include "engine/files/FileLock.h"

#include "engine/base/EngineError.h"
#include "engine/files/FileLockSystem.h"

#include <algorithm>
#include <thread>

namespace selvarin::engine {

FileLock::FileLock(const std::string& path, Mode mode, std::chrono::milliseconds wait,
                   const Texts& texts)
    : m_handle(detail::openFileLock(path, texts.cannotOpen)) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // Polled rather than blocking, so that the wait has an end; the pause grows a little so
    // that a long holder is not hammered, and stays short so that a queue of writers moves on.
    auto pause = std::chrono::milliseconds(1);
    try {
        while (!detail::tryFileLock(m_handle, mode, texts.cannotLock, path)) {
            if (std::chrono::steady_clock::now() >= deadline) {
                throw FileSystemError(texts.heldElsewhere + "; gave up after " +
                                          std::to_string(wait.count()) + " ms",
                                      path);
            }
            std::this_thread::sleep_for(pause);
            pause = std::min(pause * 2, std::chrono::milliseconds(16));
        }
    } catch (...) {
        detail::closeFileLock(m_handle);
        throw;
    }
}

FileLock::~FileLock() {
    detail::closeFileLock(m_handle);
}

} // namespace selvarin::engine
