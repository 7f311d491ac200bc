#include "FileActivity.h"

#include <QFile>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace selvarin::platform {

namespace {

// A writer that opens the file while the lease below is held makes the system signal the lease
// holder with SIGIO, whose default action ends the process. Nothing here wants that signal, so it
// is ignored unless the process already handles it some way of its own.
void ignoreLeaseBreakSignal() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction current {};
        if (::sigaction(SIGIO, nullptr, &current) == 0 && current.sa_handler == SIG_DFL &&
            !(current.sa_flags & SA_SIGINFO)) {
            struct sigaction ignore {};
            ignore.sa_handler = SIG_IGN;
            sigemptyset(&ignore.sa_mask);
            ::sigaction(SIGIO, &ignore, nullptr);
        }
    });
}

} // namespace

bool isOpenForWriting(const QString& path) {
    ignoreLeaseBreakSignal();
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) {
        return false;
    }
    // A read lease is refused (EAGAIN) while any process has the file open for writing; it is
    // released at once, so nobody waits on it. Any other refusal (EACCES for a file of another
    // owner) leaves the question open: unknown counts as not busy.
    const bool busy = ::fcntl(fd, F_SETLEASE, F_RDLCK) != 0 && errno == EAGAIN;
    if (!busy) {
        ::fcntl(fd, F_SETLEASE, F_UNLCK);
    }
    ::close(fd);
    return busy;
}

} // namespace selvarin::platform
