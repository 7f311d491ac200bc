#pragma once

#include <string>

namespace selvarin::engine {

// A second name for the file at existing, never replacing anything at newName. False when
// newName is taken (a name taken meanwhile included); other failures throw a FileSystemError
// that begins with failure and names existing.
[[nodiscard]] bool addHardLink(const std::string& existing, const std::string& newName,
                               const std::string& failure);

// Removes the name (never what a link points at) without asking what it stands for; false when
// nothing was removed. For files of our own that a check has just found to be ours.
bool removeName(const std::string& path) noexcept;

// Removes the name (never what a link points at); fails with a FileSystemError that begins with
// failure and names path.
void removeNameOrThrow(const std::string& path, const std::string& failure);

} // namespace selvarin::engine
