#pragma once

#include "engine/files/FileIdentity.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <sys/types.h>

namespace selvarin::engine {

// A regular file opened for sequential reading; closed on every path.
class InputFile final {
public:
    // Fails with a FileSystemError "Input file does not exist" when nothing (or a folder) is there.
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    [[nodiscard]] std::uint64_t size() const noexcept { return m_identity.size; }
    [[nodiscard]] const std::string& path() const noexcept { return m_path; }
    // The permission bits (mode & 0777) of the file as it was opened; on Windows 0400 for a
    // read-only file, else 0600.
    [[nodiscard]] mode_t permissions() const noexcept { return m_permissions; }
    // What was opened, taken from the descriptor, so a name that changes hands later cannot
    // stand in for it.
    [[nodiscard]] const FileIdentity& identity() const noexcept { return m_identity; }

    // Reads up to buffer.size() bytes, fewer only at the end of the file.
    [[nodiscard]] std::size_t read(std::span<std::uint8_t> buffer);
    // Reads up to buffer.size() bytes at offset without moving the file position; safe to call
    // from several threads at once.
    [[nodiscard]] std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> buffer);
    // The length now, which differs from size() when someone changed the file since it opened.
    [[nodiscard]] std::uint64_t currentSize() const;
    // Fails with a FileSystemError when the open file was written, truncated or had its status
    // changed since it was opened; called after the last read, so what was read is what was
    // there.
    void requireUnchanged() const;

private:
    std::string m_path;
    NativeFile m_fd = noFile;
    FileIdentity m_identity;
    mode_t m_permissions = 0600;
    std::uint64_t m_position = 0; // of read(); readAt() leaves it alone
};

// What a commit does when the output name is already taken.
enum class ExistingOutput {
    Replace,
    Refuse, // fails with "A file already exists at the destination", atomically
};

// The one way files are replaced: bytes go to a working file, which is flushed to disk and then
// renamed over the output, and the folder entry is synced too. A working file that was never
// committed is removed when this object dies, so a failed operation leaves nothing behind.
//
// The working file is always a new file made by this process (mode 0600, one link), locked for
// as long as this object lives, so nobody can plant a link or a file of their own at the working
// name and have our bytes written through it. A leftover of a crash (a regular file of this user
// with one link and no lock) is removed first; a locked one means another live operation
// ("The file is already being processed by another operation"); anything else at that name
// fails the operation and is left alone. On Windows the lock is the share mode: nobody else can
// open the working file at all while it lives, and it is renamed through its own handle.
class WorkingFile final {
public:
    explicit WorkingFile(std::string workingPath);
    ~WorkingFile();
    WorkingFile(const WorkingFile&) = delete;
    WorkingFile& operator=(const WorkingFile&) = delete;

    void write(std::span<const std::uint8_t> bytes);
    // Writes at offset without moving the file position; safe to call from several threads at
    // once for parts that do not overlap.
    void writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes);
    // The permission bits the output gets at the commit; until then the file stays 0600. Windows
    // keeps only the owner's write bit, as the read-only attribute.
    void setFinalPermissions(mode_t permissions) noexcept { m_finalPermissions = permissions; }
    // The modification time the output gets at the commit, in nanoseconds since the epoch.
    void setFinalModificationTime(std::int64_t modifiedNs) noexcept {
        m_finalModifiedNs = modifiedNs;
    }
    void commit(const std::string& outputPath, ExistingOutput existing = ExistingOutput::Replace);

    [[nodiscard]] const std::string& path() const noexcept { return m_path; }

private:
    void discard() noexcept;

    std::string m_path;
    NativeFile m_fd = noFile;
    mode_t m_finalPermissions = 0600;
    std::optional<std::int64_t> m_finalModifiedNs;
    bool m_committed = false;
};

// Moves a file without ever replacing one at the destination (which fails with
// "A file already exists at the destination"). Across file systems it copies, flushes and checks
// the copy before the source is deleted, so a failure at any point leaves the source in place;
// when the source cannot be deleted the copy is removed again, and only a source that changed
// meanwhile is kept beside its copy. The copy keeps the source's permission bits and
// modification time.
void moveFile(const std::string& from, const std::string& to);

// Replaces the file at path with bytes through a working file at workingPath.
void writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         const std::string& workingPath);

} // namespace selvarin::engine
