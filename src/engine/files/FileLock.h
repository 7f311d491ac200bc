#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace selvarin::engine {

// The wording of a lock's failures, so that each user of a lock can say what is locked.
struct FileLockTexts {
    std::string cannotOpen = "Cannot open the lock file";
    std::string cannotLock = "Cannot lock the file";
    std::string heldElsewhere = "The lock is held by another process";
};

// An advisory lock that processes of one user share through a file of its own: shared for
// readers, exclusive for a writer. The system drops it when its holder's handle closes or its
// holder dies, so a killed process never leaves it held. The file is created when missing and
// never opened through a link planted at its name. Waiting is bounded: the lock is tried again
// with a short, growing pause until the wait is over, then the constructor fails with a
// FileSystemError that names the lock file. Paths are UTF-8.
class FileLock final {
public:
    enum class Mode { shared, exclusive };

    using Texts = FileLockTexts;

    FileLock(const std::string& path, Mode mode, std::chrono::milliseconds wait,
             const Texts& texts = {});
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    std::intptr_t m_handle;
};

// Whether someone (in this process or another) holds a lock on the existing file at path, as a
// working file of WorkingFile is held while its operation lives. Only looks: nothing is created,
// a link at the name is not followed, and a file that cannot be opened counts as not held.
[[nodiscard]] bool lockHeldElsewhere(const std::string& path) noexcept;

} // namespace selvarin::engine
