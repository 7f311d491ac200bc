#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace selvarin::engine {

// A regular file opened for sequential reading; closed on every path.
class InputFile final {
public:
    // Fails with a FileSystemError "Input file does not exist" when nothing (or a folder) is there.
    explicit InputFile(const std::string& path);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    [[nodiscard]] std::uint64_t size() const noexcept { return m_size; }
    [[nodiscard]] const std::string& path() const noexcept { return m_path; }

    // Reads up to buffer.size() bytes, fewer only at the end of the file.
    [[nodiscard]] std::size_t read(std::span<std::uint8_t> buffer);
    // Reads up to buffer.size() bytes at offset without moving the file position; safe to call
    // from several threads at once.
    [[nodiscard]] std::size_t readAt(std::uint64_t offset, std::span<std::uint8_t> buffer);
    // The length now, which differs from size() when someone changed the file since it opened.
    [[nodiscard]] std::uint64_t currentSize() const;

private:
    std::string m_path;
    int m_fd = -1;
    std::uint64_t m_size = 0;
    std::uint64_t m_position = 0; // of read(); readAt() leaves it alone
};

// The one way files are replaced: bytes go to a working file, which is flushed to disk and then
// renamed over the output, and the folder entry is synced too. A working file that was never
// committed is removed when this object dies, so a failed operation leaves nothing behind.
class WorkingFile final {
public:
    explicit WorkingFile(std::string workingPath);
    ~WorkingFile();
    WorkingFile(const WorkingFile&) = delete;
    WorkingFile& operator=(const WorkingFile&) = delete;

    void write(std::span<const std::uint8_t> bytes);
    // With replace false an existing output is never overwritten: the commit fails instead.
    void commit(const std::string& outputPath, bool replace = true);

private:
    void discard() noexcept;

    std::string m_path;
    int m_fd = -1;
    bool m_committed = false;
};

// Moves a file without ever replacing one at the destination (which fails with
// "A file already exists at the destination"). Across file systems it copies, flushes and checks
// the copy before the source is deleted, so a failure at any point leaves the source in place.
void moveFile(const std::string& from, const std::string& to);

// Replaces the file at path with bytes through a working file at workingPath.
void writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         const std::string& workingPath);

} // namespace selvarin::engine
