/*
 * Flushes a file, or a folder's entries, to disk with fsync on a read-only descriptor.
 */
#include "engine/files/FolderSync.h"

#include "engine/base/EngineError.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace selvarin::engine {

void syncToDisk(const std::string& path, SyncTarget target, const std::string& failure) {
    // O_DIRECTORY makes a folder sync refuse anything that is not a folder.
    const int fd = ::open(path.c_str(),
                          O_RDONLY | O_CLOEXEC | (target == SyncTarget::Folder ? O_DIRECTORY : 0));
    if (fd < 0) {
        throw systemError("Cannot open for syncing", errno, path);
    }
    const int result = ::fsync(fd);
    // errno is saved before close, which may overwrite it.
    const int error = errno;
    ::close(fd);
    if (result != 0) {
        throw systemError(failure, error, path);
    }
}

} // namespace selvarin::engine
