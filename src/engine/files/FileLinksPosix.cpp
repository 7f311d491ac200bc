/*
 * Adds and removes names on POSIX through link and unlink. unlink removes a link at the name, not
 * the file it leads to.
 */
#include "engine/files/FileLinks.h"

#include "engine/base/EngineError.h"

#include <cerrno>
#include <unistd.h>

namespace selvarin::engine {

bool addHardLink(const std::string& existing, const std::string& newName,
                 const std::string& failure) {
    if (::link(existing.c_str(), newName.c_str()) == 0) {
        return true;
    }
    // link never overwrites, so this branch is reached even when the name was taken between a
    // caller's check and this call.
    if (errno == EEXIST) {
        return false;
    }
    throw systemError(failure, errno, existing);
}

bool removeName(const std::string& path) noexcept {
    return ::unlink(path.c_str()) == 0;
}

void removeNameOrThrow(const std::string& path, const std::string& failure) {
    if (::unlink(path.c_str()) != 0) {
        throw systemError(failure, errno, path);
    }
}

} // namespace selvarin::engine
