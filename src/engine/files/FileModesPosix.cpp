/*
 * Reads and narrows POSIX permission bits and ownership. narrowToOwner follows links through stat
 * and chmod, while ownedByThisUser looks at the name itself with lstat.
 */
#include "engine/files/FileModes.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace selvarin::engine {

int setFileMode(const std::string& path, unsigned mode) noexcept {
    return ::chmod(path.c_str(), static_cast<mode_t>(mode)) == 0 ? 0 : errno;
}

OwnerOnlyOutcome narrowToOwner(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return OwnerOnlyOutcome{errno == ENOENT, {}};
    }
    // When no group or other bit is set, the path is already private and nothing changes.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) == 0) {
        return {};
    }
    // The mode is replaced whole, so a 0755 file becomes 0600 and loses its execute bit.
    const mode_t wanted = S_ISDIR(info.st_mode) ? S_IRWXU : (S_IRUSR | S_IWUSR);
    if (::chmod(path.c_str(), wanted) != 0) {
        return OwnerOnlyOutcome{false, std::strerror(errno)};
    }
    return {};
}

bool ownedByThisUser(const std::string& path) noexcept {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && info.st_uid == ::geteuid();
}

} // namespace selvarin::engine
