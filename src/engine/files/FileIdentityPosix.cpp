/*
 * Reads file identities on POSIX with fstat and lstat, turning st_mtim and st_ctim into
 * nanoseconds. removeIfUnchanged takes a fresh lstat of the name, compares every field with the
 * expected identity, and unlinks only on a match.
 */
#include "engine/files/FileIdentity.h"

#include "engine/base/EngineError.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace selvarin::engine {

namespace {

// Example: 1 second and 500000000 nanoseconds give 1500000000.
std::int64_t nanoseconds(const struct timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

FileIdentity fromStat(const struct stat& info) {
    FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.inode = static_cast<std::uint64_t>(info.st_ino);
    identity.size = static_cast<std::uint64_t>(info.st_size);
    identity.modifiedNs = nanoseconds(info.st_mtim);
    identity.changedNs = nanoseconds(info.st_ctim);
    return identity;
}

} // namespace

FileIdentity FileIdentity::ofDescriptor(int fd, const std::string& path) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        throw systemError("Cannot read file information", errno, path);
    }
    return fromStat(info);
}

std::optional<FileIdentity> FileIdentity::ofPath(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        // A missing name or a missing folder on the path means nothing is there.
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::nullopt;
        }
        throw systemError("Cannot read file information", errno, path);
    }
    return fromStat(info);
}

bool removeIfUnchanged(const std::string& path, const FileIdentity& expected) {
    const auto now = FileIdentity::ofPath(path);
    // Any field differing, size and both times included, counts as another file.
    if (!now || *now != expected) {
        return false;
    }
    if (::unlink(path.c_str()) != 0) {
        // The name vanished between the check and the unlink, so nothing was removed.
        if (errno == ENOENT) {
            return false;
        }
        throw systemError("Cannot delete file", errno, path);
    }
    return true;
}

} // namespace selvarin::engine
