#include "PreferencesLock.h"

#include "engine/EngineError.h"

#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

namespace selvarin::records {

PreferencesLock::PreferencesLock(const QString& lockPath, Mode mode,
                                 std::chrono::milliseconds wait) {
    const std::string path = QFileInfo(lockPath).absoluteFilePath().toStdString();
    // Never through a link planted at the lock's name.
    m_fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600);
    if (m_fd < 0) {
        throw engine::systemError("Cannot open the preferences lock", errno, path);
    }
    const int operation = (mode == Mode::exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    // Polled rather than blocking, so that the wait has an end; the pause grows a little so
    // that a long holder is not hammered, and stays short so that a queue of writers moves on.
    auto pause = std::chrono::milliseconds(1);
    while (::flock(m_fd, operation) != 0) {
        const int error = errno;
        if (error == EINTR) {
            continue;
        }
        if (error != EWOULDBLOCK || std::chrono::steady_clock::now() >= deadline) {
            ::close(m_fd);
            if (error != EWOULDBLOCK) {
                throw engine::systemError("Cannot lock the preferences", error, path);
            }
            throw engine::FileSystemError(
                "The preferences are held by another process of this user; gave up after " +
                    std::to_string(wait.count()) + " ms",
                path);
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(16));
    }
}

PreferencesLock::~PreferencesLock() {
    ::close(m_fd); // closing the last descriptor releases the lock
}

} // namespace selvarin::records
