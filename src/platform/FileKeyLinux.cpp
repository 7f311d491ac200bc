/*
 * Reads a path's file key, kind and link flag on Linux with statx, asking for the birth time along
 * with the basic fields. statusAt always looks at the name itself first. Only for a symbolic link
 * that is to be followed does it look again at the target. Both statusOf overloads resolve
 * relative to the current directory.
 */
#include "FileKey.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace selvarin::platform {

namespace {

bool statxAt(int folderFd, const char* name, bool follow, struct statx& info) {
    const int flags = AT_STATX_SYNC_AS_STAT | (follow ? 0 : AT_SYMLINK_NOFOLLOW);
    return ::statx(folderFd, name, flags, STATX_BASIC_STATS | STATX_BTIME, &info) == 0;
}

void describe(const struct statx& info, PathStatus& status) {
    status.key.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    status.key.inode = info.stx_ino;
    // The birth time is seconds times 1e9 plus nanoseconds: 2 s and 500 ns give 2000000500. It
    // stays 0 when the returned mask lacks STATX_BTIME.
    status.key.bornNs = (info.stx_mask & STATX_BTIME)
                            ? static_cast<std::int64_t>(info.stx_btime.tv_sec) * 1'000'000'000 +
                                  info.stx_btime.tv_nsec
                            : 0;
    status.kind = S_ISDIR(info.stx_mode)   ? EntryKind::Folder
                  : S_ISREG(info.stx_mode) ? EntryKind::File
                                           : EntryKind::Other;
}

} // namespace

std::optional<PathStatus> statusAt(int folderFd, const char* name, bool follow) {
    struct statx info {};
    // The first look never follows, so a link is seen as one and isLink is set even when its
    // target is missing.
    if (!statxAt(folderFd, name, false, info)) {
        return std::nullopt;
    }
    PathStatus status;
    describe(info, status);
    if (!S_ISLNK(info.stx_mode)) {
        return status;
    }
    status.isLink = true;
    status.kind = EntryKind::Other;
    struct statx target {};
    // A target that cannot be reached leaves kind at Other. A reachable one replaces the key and
    // kind with the target's, but isLink stays set.
    if (follow && statxAt(folderFd, name, true, target)) {
        describe(target, status);
    }
    // A link that leads nowhere keeps the key of the link itself.
    return status;
}

std::optional<PathStatus> statusOf(const QByteArray& nativePath, bool follow) {
    return statusAt(AT_FDCWD, nativePath.constData(), follow);
}

std::optional<PathStatus> statusOf(const QString& path, bool follow) {
    return statusOf(QFile::encodeName(path), follow);
}

} // namespace selvarin::platform
