#include "engine/files/FileModes.h"

#include <cerrno>

namespace selvarin::engine {

// Windows keeps access in access lists, not in permission bits; the private folders there get
// theirs from PrivateFolderWindows. Nothing here is used on Windows yet.

int setFileMode(const std::string&, unsigned) noexcept {
    return ENOSYS;
}

OwnerOnlyOutcome narrowToOwner(const std::string&) {
    return OwnerOnlyOutcome{false, "narrowing permission bits is not yet on Windows"};
}

bool ownedByThisUser(const std::string&) noexcept {
    return false;
}

} // namespace selvarin::engine
