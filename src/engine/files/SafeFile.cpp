#include "engine/files/SafeFile.h"

#include "engine/base/EngineError.h"
#include "engine/files/FileIdentity.h"
#include "engine/files/SafeFileSystem.h"

#include <vector>

namespace selvarin::engine {

namespace {

void copyAcrossFileSystems(const std::string& from, const std::string& to) {
    InputFile input(from);
    WorkingFile output(to + ".moving");
    std::vector<std::uint8_t> buffer(1 << 20);
    std::uint64_t copied = 0;
    for (std::size_t got = input.read(buffer); got > 0; got = input.read(buffer)) {
        output.write(std::span(buffer.data(), got));
        copied += got;
    }
    if (copied != input.size()) {
        throw FileSystemError("File changed while it was being moved", from);
    }
    input.requireUnchanged();
    output.setFinalPermissions(input.permissions());
    output.setFinalModificationTime(input.identity().modifiedNs);
    output.commit(to, ExistingOutput::Refuse);
    // The copy is complete; a source that changed in the meantime is kept beside it.
    const std::optional<FileIdentity> copy = FileIdentity::ofPath(to);
    bool removed = false;
    try {
        removed = removeIfUnchanged(from, input.identity());
    } catch (const FileSystemError&) {
        // The source cannot go (a read-only folder): the move did not happen, so the copy goes
        // instead, or it would sit at the destination with nothing leading to it.
        try {
            if (copy && removeIfUnchanged(to, *copy)) {
                detail::syncFolderOf(to);
            }
        } catch (const std::exception&) {
            // What stopped the move is the error to report.
        }
        throw;
    }
    if (!removed) {
        throw FileSystemError("File changed while it was being moved; both copies were kept", from);
    }
}

} // namespace

std::size_t InputFile::read(std::span<std::uint8_t> buffer) {
    const std::size_t got = readAt(m_position, buffer);
    m_position += got;
    return got;
}

void InputFile::requireUnchanged() const {
    const FileIdentity now = FileIdentity::ofDescriptor(m_fd, m_path);
    if (now.size > m_identity.size) {
        throw FileSystemError("Input file grew while it was being processed", m_path);
    }
    if (now.size < m_identity.size) {
        throw FileSystemError("Input file shrank while it was being processed", m_path);
    }
    if (now != m_identity) {
        throw FileSystemError("Input file changed while it was being processed", m_path);
    }
}

void moveFile(const std::string& from, const std::string& to) {
    if (detail::moveWithoutReplacing(from, to) == detail::MoveOutcome::Moved) {
        detail::syncFolderOf(to);
        return;
    }
    copyAcrossFileSystems(from, to);
    detail::syncFolderOf(from);
}

void writeFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                         const std::string& workingPath) {
    WorkingFile working(workingPath);
    working.write(bytes);
    working.commit(path);
}

} // namespace selvarin::engine
