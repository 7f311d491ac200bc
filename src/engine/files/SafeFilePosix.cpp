#include "engine/files/SafeFile.h"

#include "engine/base/EngineError.h"
#include "engine/files/FileIdentity.h"
#include "engine/files/SafeFileSystem.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

namespace selvarin::engine {

namespace {

std::string parentFolder(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

} // namespace

void detail::syncFolderOf(const std::string& path) {
    const std::string folder = parentFolder(path);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        throw systemError("Cannot open folder to sync it", errno, folder);
    }
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    // Some file systems cannot sync a folder; the rename itself has already happened.
    if (result != 0 && error != EINVAL && error != EROFS) {
        throw systemError("Cannot sync folder", error, folder);
    }
}

namespace {

// Clears the working name of what a crashed operation of ours left there. Only a regular file
// of this user with one link and no lock qualifies; a lock means a live operation, and anything
// else (a link, a folder, another user's file, a file linked elsewhere too) may be someone's
// trap or someone's data and is left exactly as it is.
void removeLeftover(const std::string& path) {
    struct stat named {};
    if (::lstat(path.c_str(), &named) != 0) {
        if (errno == ENOENT) {
            return;
        }
        throw systemError("Cannot inspect working file", errno, path);
    }
    const auto inTheWay = [&path](const char* what) {
        return FileSystemError(std::string("Cannot create working file: ") + what +
                                   " is in the way and was left untouched",
                               path);
    };
    if (S_ISLNK(named.st_mode)) {
        throw inTheWay("a symbolic link");
    }
    if (!S_ISREG(named.st_mode)) {
        throw inTheWay("something that is not a regular file");
    }
    if (named.st_uid != ::geteuid()) {
        throw inTheWay("a file of another user");
    }
    if (named.st_nlink != 1) {
        throw inTheWay("a file with other links");
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT) {
            return;
        }
        throw systemError("Cannot inspect working file", errno, path);
    }
    struct stat opened {};
    const bool same =
        ::fstat(fd, &opened) == 0 && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
    if (!same) {
        ::close(fd); // it changed hands in between: look again
        return;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        if (error == EWOULDBLOCK) {
            throw FileSystemError("The file is already being processed by another operation", path);
        }
        throw systemError("Cannot lock working file", error, path);
    }
    // Its owner may have finished and renamed it away before we got the lock.
    struct stat again {};
    if (::lstat(path.c_str(), &again) == 0 && again.st_dev == opened.st_dev &&
        again.st_ino == opened.st_ino) {
        ::unlink(path.c_str());
    }
    ::close(fd);
}

// 0 on success, else the error number of the failed move.
int renameWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // The file system cannot refuse to replace; a hard link can, then the old name goes.
    if (::link(from.c_str(), to.c_str()) != 0) {
        return errno;
    }
    ::unlink(from.c_str());
    return 0;
}

void throwMoveError(int error, const std::string& from, const std::string& to) {
    if (error == EEXIST) {
        throw FileSystemError(detail::destinationExists, to);
    }
    throw systemError("Cannot move file", error, from);
}

} // namespace

detail::MoveOutcome detail::moveWithoutReplacing(const std::string& from, const std::string& to) {
    const int error = renameWithoutReplacing(from, to);
    if (error == EXDEV) {
        return MoveOutcome::OtherFileSystem;
    }
    if (error != 0) {
        throwMoveError(error, from, to);
    }
    return MoveOutcome::Moved;
}

InputFile::InputFile(const std::string& path)
    : m_path(path) {
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (m_fd < 0) {
        const int error = errno;
        if (error == ENOENT || error == ENOTDIR) {
            throw FileSystemError("Input file does not exist", path);
        }
        throw systemError("Cannot open input file", error, path);
    }
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) {
        const int error = errno;
        ::close(m_fd);
        throw systemError("Cannot read input file", error, path);
    }
    if (S_ISDIR(info.st_mode)) {
        ::close(m_fd);
        throw FileSystemError("Input file does not exist", path);
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(m_fd);
        throw FileSystemError("Input is not a regular file", path);
    }
    // Opened non-blocking so a FIFO could not hang the open; regular files read normally.
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) & ~O_NONBLOCK);
    ::posix_fadvise(m_fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    m_identity = FileIdentity::ofDescriptor(m_fd, path);
    m_permissions = info.st_mode & 0777;
}

InputFile::~InputFile() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

std::size_t InputFile::readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) {
    std::size_t total = 0;
    while (total < buffer.size()) {
        const ssize_t got = ::pread(m_fd, buffer.data() + total, buffer.size() - total,
                                    static_cast<off_t>(offset + total));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw systemError("Cannot read input file", errno, m_path);
        }
        if (got == 0) {
            break;
        }
        total += static_cast<std::size_t>(got);
    }
    return total;
}

std::uint64_t InputFile::currentSize() const {
    struct stat info {};
    if (::fstat(m_fd, &info) != 0) {
        throw systemError("Cannot read input file", errno, m_path);
    }
    return static_cast<std::uint64_t>(info.st_size);
}

WorkingFile::WorkingFile(std::string workingPath)
    : m_path(std::move(workingPath)) {
    // Each round either creates the file or clears one leftover out of the way; a name that
    // keeps changing hands under us is given up on rather than fought over.
    for (int round = 0; round < 8; ++round) {
        m_fd = ::open(m_path.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
        if (m_fd >= 0) {
            // Nobody else can have this new file open yet, so the lock is ours at once; it tells
            // others that a live operation owns the name.
            if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
                const int error = errno;
                ::close(m_fd);
                m_fd = -1;
                ::unlink(m_path.c_str());
                throw systemError("Cannot lock working file", error, m_path);
            }
            return;
        }
        if (errno != EEXIST) {
            throw systemError("Cannot create working file", errno, m_path);
        }
        removeLeftover(m_path);
    }
    throw FileSystemError("The file is already being processed by another operation", m_path);
}

WorkingFile::~WorkingFile() {
    discard();
}

void WorkingFile::write(std::span<const std::uint8_t> bytes) {
    std::size_t total = 0;
    while (total < bytes.size()) {
        const ssize_t put = ::write(m_fd, bytes.data() + total, bytes.size() - total);
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw systemError("Cannot write working file", errno, m_path);
        }
        total += static_cast<std::size_t>(put);
    }
}

void WorkingFile::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    std::size_t total = 0;
    while (total < bytes.size()) {
        const ssize_t put = ::pwrite(m_fd, bytes.data() + total, bytes.size() - total,
                                     static_cast<off_t>(offset + total));
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw systemError("Cannot write working file", errno, m_path);
        }
        total += static_cast<std::size_t>(put);
    }
}

void WorkingFile::commit(const std::string& outputPath, ExistingOutput existing) {
    if (::fchmod(m_fd, m_finalPermissions) != 0) {
        throw systemError("Cannot set permissions of working file", errno, m_path);
    }
    if (m_finalModifiedNs) {
        const struct timespec modified {
            static_cast<time_t>(*m_finalModifiedNs / 1'000'000'000),
                static_cast<long>(*m_finalModifiedNs % 1'000'000'000)
        };
        const struct timespec times[2] = {{0, UTIME_OMIT}, modified};
        if (::futimens(m_fd, times) != 0) {
            throw systemError("Cannot set modification time of working file", errno, m_path);
        }
    }
    if (::fsync(m_fd) != 0) {
        throw systemError("Cannot flush working file to disk", errno, m_path);
    }
    // The descriptor and its lock stay until the output is in place and its folder synced, so
    // no other operation can take the working name for a leftover while we still rename it.
    if (existing == ExistingOutput::Replace) {
        if (::rename(m_path.c_str(), outputPath.c_str()) != 0) {
            throw systemError("Cannot rename working file", errno, outputPath);
        }
    } else if (const int error = renameWithoutReplacing(m_path, outputPath); error != 0) {
        throwMoveError(error, m_path, outputPath);
    }
    m_committed = true;
    detail::syncFolderOf(outputPath);
    const int closed = ::close(m_fd);
    m_fd = -1;
    if (closed != 0 && errno != EINTR) {
        throw systemError("Cannot close working file", errno, outputPath);
    }
}

void WorkingFile::discard() noexcept {
    // Removed while still locked, so nobody takes it for a leftover of their own meanwhile.
    if (!m_committed && m_fd >= 0) {
        struct stat opened {};
        struct stat named {};
        if (::fstat(m_fd, &opened) == 0 && ::lstat(m_path.c_str(), &named) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino) {
            ::unlink(m_path.c_str());
        }
    }
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

} // namespace selvarin::engine
