#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace selvarin::engine {

// An open file of the system: a descriptor here, a HANDLE on Windows.
#ifdef _WIN32
using NativeFile = void*;
inline constexpr NativeFile noFile = nullptr;
#else
using NativeFile = int;
inline constexpr NativeFile noFile = -1;
#endif

// What a file is, as opposed to what it is called: the same name can stand for another file a
// moment later (an atomic save, `mv other name`, `cp -p` with the same size and time), so
// "unchanged" and "safe to delete" compare identities taken from the file itself.
struct FileIdentity {
    std::uint64_t device = 0; // the volume serial number on Windows
    std::uint64_t inode = 0;  // the file index on Windows
    std::uint64_t size = 0;
    std::int64_t modifiedNs = 0; // content change time
    std::int64_t changedNs = 0;  // status change time: a rename, chmod or a new link moves it too
                                 // (NTFS keeps one too; Windows times count from 1970 here)

    // The same file object on the same file system, whatever its content is now.
    [[nodiscard]] bool sameObject(const FileIdentity& other) const noexcept {
        return device == other.device && inode == other.inode;
    }
    // The same file object, untouched since the identity was taken.
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;

    // Of an open file. Fails with a FileSystemError naming path.
    [[nodiscard]] static FileIdentity ofDescriptor(NativeFile file, const std::string& path);
    // Of the name itself, never of what a symbolic link points at; nullopt when nothing is there
    // (or a folder of the path is missing). Other failures throw a FileSystemError.
    [[nodiscard]] static std::optional<FileIdentity> ofPath(const std::string& path);
};

// Removes path only when it still is the file described by expected, checked just before the
// removal. Returns false (and removes nothing) when the name now holds another file, a changed
// file or nothing; throws a FileSystemError when the check passed but the removal failed.
// A change in the instant between the check and the unlink cannot be ruled out on POSIX (Windows
// checks and deletes through one open handle), but no file that was already different when the
// caller decided is ever removed.
[[nodiscard]] bool removeIfUnchanged(const std::string& path, const FileIdentity& expected);

} // namespace selvarin::engine
