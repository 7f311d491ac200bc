/*
 * Holds an exclusive non-blocking flock on one lock file, which lasts while its descriptor is
 * open; release() closes the descriptor and so gives the lock up.
 */
#include "WatchingLock.h"

#include <QFile>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace selvarin::services {

bool WatchingLock::acquire(const QString& lockFile) {
    // Asking again for the file already held succeeds at once; asking for another file first gives
    // up the current lock.
    if (m_fd >= 0 && m_file == lockFile) {
        return true;
    }
    release();
    const int fd = ::open(QFile::encodeName(lockFile).constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_file = lockFile;
    return true;
}

void WatchingLock::release() noexcept {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace selvarin::services
