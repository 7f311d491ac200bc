/*
 * Carries out FileLock's steps on POSIX with flock. The lock belongs to the open descriptor, is
 * tried without blocking, and ends when that descriptor closes.
 */
#include "engine/files/FileLockSystem.h"

#include "engine/base/EngineError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace selvarin::engine::detail {

std::intptr_t openFileLock(const std::string& path, const std::string& failure) {
    // Never through a link planted at the lock's name.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW, 0600);
    // A link at the name makes the O_NOFOLLOW open fail and land here. O_CLOEXEC keeps started
    // programs from inheriting the descriptor, and with it the lock.
    if (fd < 0) {
        throw systemError(failure, errno, path);
    }
    return fd;
}

bool tryFileLock(std::intptr_t handle, FileLock::Mode mode, const std::string& failure,
                 const std::string& path) {
    const int operation = (mode == FileLock::Mode::exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
    for (;;) {
        if (::flock(static_cast<int>(handle), operation) == 0) {
            return true;
        }
        const int error = errno;
        if (error == EWOULDBLOCK) {
            return false;
        }
        // A signal that interrupts flock is not a failure; the loop simply tries again.
        if (error != EINTR) {
            throw systemError(failure, error, path);
        }
    }
}

void closeFileLock(std::intptr_t handle) noexcept {
    ::close(static_cast<int>(handle)); // closing the last descriptor releases the lock
}

} // namespace selvarin::engine::detail

namespace selvarin::engine {

bool lockHeldElsewhere(const std::string& path) noexcept {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    // A shared try fails only against an exclusive holder, so a file held only by readers counts
    // as not held.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

} // namespace selvarin::engine
