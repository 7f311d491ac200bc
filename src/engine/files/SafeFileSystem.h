#pragma once

#include <string>

// The steps of the file layer that each system does its own way; the rest of SafeFile is shared.
namespace selvarin::engine::detail {

inline constexpr const char* destinationExists = "A file already exists at the destination";

enum class MoveOutcome {
    Moved,
    OtherFileSystem, // nothing happened: the destination is on another volume
};

// Renames from to to, never replacing a file there ("A file already exists at the
// destination"); other failures throw a FileSystemError.
[[nodiscard]] MoveOutcome moveWithoutReplacing(const std::string& from, const std::string& to);

// Makes a rename into the folder of path durable, where the system allows it.
void syncFolderOf(const std::string& path);

} // namespace selvarin::engine::detail
