/*
 * Moves and writes files so that a destination either stays untouched or holds the complete new
 * bytes. WorkingFile collects bytes in a locked working file. Its commit() syncs that file,
 * renames it onto the output and syncs the folder entry, and its destructor unlinks a working file
 * that was never committed. moveFile first tries a rename that refuses to replace the destination.
 * When the paths lie on different file systems, InputFile feeds a WorkingFile that is committed
 * without replacing, and then the source is unlinked.
 */
#include "SafeFile.h"

#include "EngineError.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace selvarin::engine {

namespace {

// Gives the folder to sync for a path: "a/b/c" gives "a/b", "/c" gives "/" rather than an empty
// string, and a bare "c" gives "." for the current folder.
std::string parentFolder(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

void syncFolderOf(const std::string& path) {
    const std::string folder = parentFolder(path);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        throw systemError("Cannot open folder to sync it", errno, folder);
    }
    // A rename is only durable once the folder holding the entry is synced; errno is saved before
    // close() so the close cannot overwrite it.
    const int result = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    // Some file systems cannot sync a folder; the rename itself has already happened.
    if (result != 0 && error != EINVAL && error != EROFS) {
        throw systemError("Cannot sync folder", error, folder);
    }
}

const char* const destinationExists = "A file already exists at the destination";

// 0 on success, else the error number of the failed move.
int renameWithoutReplacing(const std::string& from, const std::string& to) {
    // With RENAME_NOREPLACE the kernel fails with EEXIST instead of overwriting, in one step with
    // no gap between a check and the move.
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
        throw FileSystemError(destinationExists, to);
    }
    throw systemError("Cannot move file", error, from);
}

// Streams the source in 1 MiB pieces into to + ".moving", a locked working file that its
// destructor removes if anything below throws.
void copyAcrossFileSystems(const std::string& from, const std::string& to) {
    InputFile input(from);
    WorkingFile output(to + ".moving");
    std::vector<std::uint8_t> buffer(1 << 20);
    std::uint64_t copied = 0;
    for (std::size_t got = input.read(buffer); got > 0; got = input.read(buffer)) {
        output.write(std::span(buffer.data(), got));
        copied += got;
    }
    // The bytes read must match the size seen at open and the size now, so a file that grew or
    // shrank during the copy is rejected before anything is committed.
    if (copied != input.size() || input.currentSize() != copied) {
        throw FileSystemError("File changed while it was being moved", from);
    }
    output.commit(to, false);
}

} // namespace

void moveFile(const std::string& from, const std::string& to) {
    const int error = renameWithoutReplacing(from, to);
    if (error == 0) {
        syncFolderOf(to);
        return;
    }
    // EXDEV means the paths are on different file systems, where no rename can work, so only that
    // error leads to copying.
    if (error != EXDEV) {
        throwMoveError(error, from, to);
    }
    copyAcrossFileSystems(from, to);
    // The source is removed only after the copy was synced and renamed into place, so a failure
    // here leaves two copies rather than none.
    if (::unlink(from.c_str()) != 0) {
        throw systemError("Moved file, but cannot remove the original", errno, from);
    }
    syncFolderOf(from);
}

InputFile::InputFile(const std::string& path)
    : m_path(path) {
    m_fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (m_fd < 0) {
        const int error = errno;
        // A missing file or a path part that is not a folder gets the same message as a folder
        // below.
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
    m_size = static_cast<std::uint64_t>(info.st_size);
}

InputFile::~InputFile() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

std::size_t InputFile::read(std::span<std::uint8_t> buffer) {
    const std::size_t got = readAt(m_position, buffer);
    m_position += got;
    return got;
}

// pread may return fewer bytes than asked, so the loop goes on until the buffer is full, a zero
// return marks the end, or an error throws; EINTR retries. pread leaves the descriptor's offset
// alone, which is why m_position is kept separately.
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
    // There is no O_TRUNC here, so a file still held by another operation is not emptied before
    // the lock is tried; truncation waits until the lock is held.
    m_fd = ::open(m_path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
    if (m_fd < 0) {
        throw systemError("Cannot create working file", errno, m_path);
    }
    // Two operations on the same file would share this working file and could rename a mix of
    // both over the output. The lock makes the second one fail instead, in this process or
    // another; a leftover of a crash holds no lock and is simply reused.
    const auto busy = [this] {
        ::close(m_fd);
        m_fd = -1;
        return FileSystemError("The file is already being processed by another operation", m_path);
    };
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
        throw busy();
    }
    // The previous holder may have renamed the file away between our open and our lock.
    struct stat opened {};
    struct stat named {};
    // Device and inode of the descriptor are compared with those of the name; a failed stat or a
    // different file counts as busy too.
    if (::fstat(m_fd, &opened) != 0 || ::stat(m_path.c_str(), &named) != 0 ||
        opened.st_dev != named.st_dev || opened.st_ino != named.st_ino) {
        throw busy();
    }
    if (::ftruncate(m_fd, 0) != 0) {
        const int error = errno;
        ::close(m_fd);
        m_fd = -1;
        throw systemError("Cannot create working file", error, m_path);
    }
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

void WorkingFile::commit(const std::string& outputPath, bool replace) {
    // The data is flushed before the rename, so the output name never points at bytes that are
    // still only in the page cache.
    if (::fsync(m_fd) != 0) {
        throw systemError("Cannot flush working file to disk", errno, m_path);
    }
    const int closed = ::close(m_fd);
    m_fd = -1;
    if (closed != 0) {
        throw systemError("Cannot close working file", errno, m_path);
    }
    if (replace) {
        if (::rename(m_path.c_str(), outputPath.c_str()) != 0) {
            throw systemError("Cannot rename working file", errno, outputPath);
        }
    } else if (const int error = renameWithoutReplacing(m_path, outputPath); error != 0) {
        throwMoveError(error, m_path, outputPath);
    }
    // This is set before the folder sync, so once the rename has happened a throw from the sync
    // cannot make the destructor unlink the working name.
    m_committed = true;
    syncFolderOf(outputPath);
}

// Runs from the destructor on every path. It closes a descriptor that is still open and unlinks
// the working file unless commit() got past its rename.
void WorkingFile::discard() noexcept {
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    if (!m_committed) {
        ::unlink(m_path.c_str());
    }
}

void writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         const std::string& workingPath) {
    WorkingFile working(workingPath);
    working.write(bytes);
    working.commit(path);
}

} // namespace selvarin::engine
