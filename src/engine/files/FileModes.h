#pragma once

#include <string>

namespace selvarin::engine {

// Who may reach a file: its owner, and the permission bits that keep everyone else out. Paths
// are UTF-8.

// Sets the permission bits of path (following a link at the name). Returns 0 when done, else
// the system's error number, for the caller to put in its own words.
[[nodiscard]] int setFileMode(const std::string& path, unsigned mode) noexcept;

struct OwnerOnlyOutcome {
    bool done = true;          // private now, or nothing is there
    std::string changeFailure; // the system's text when the bits could not be narrowed
};

// Narrows path to its owner when it is wider: 0700 for a folder, 0600 for anything else. Not
// done without a text when its status cannot be read (other than for a missing path).
[[nodiscard]] OwnerOnlyOutcome narrowToOwner(const std::string& path);

// The name itself (never a link's target) belongs to the user this process runs as.
[[nodiscard]] bool ownedByThisUser(const std::string& path) noexcept;

} // namespace selvarin::engine
