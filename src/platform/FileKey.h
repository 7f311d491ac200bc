#pragma once

#include <QByteArray>
#include <QHashFunctions>
#include <QString>

#include <cstdint>
#include <optional>

namespace selvarin::platform {

// Which file object a name stands for, whatever its content or name is now: the same key before
// and after a rename, a touch or a write in place; another key for a new file renamed over an
// old one. The birth time (where the file system keeps one) tells a new file apart from an old,
// deleted one whose inode number was given out again.
struct FileKey {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t bornNs = 0; // 0 where the file system does not record it

    friend bool operator==(const FileKey&, const FileKey&) = default;
};

inline size_t qHash(const FileKey& key, size_t seed = 0) noexcept {
    return qHashMulti(seed, key.device, key.inode, key.bornNs);
}

enum class EntryKind {
    Folder,
    File,  // a regular file
    Other, // a FIFO, socket, device, or a link that is not (or cannot be) followed
};

struct PathStatus {
    FileKey key;
    EntryKind kind = EntryKind::Other;
    bool isLink = false; // the name itself is a symbolic link
};

// Of a path; follow decides whether a symbolic link (on Windows also a junction) stands for
// itself or for its target. nullopt when nothing is there; a link that leads nowhere is an Other
// with isLink set.
[[nodiscard]] std::optional<PathStatus> statusOf(const QString& path, bool follow);
// The same of a path as the system spells it (see TreeEntry::nativePath).
[[nodiscard]] std::optional<PathStatus> statusOf(const QByteArray& nativePath, bool follow);
#ifndef Q_OS_WIN
[[nodiscard]] std::optional<PathStatus> statusAt(int folderFd, const char* name, bool follow);
#endif

} // namespace selvarin::platform
