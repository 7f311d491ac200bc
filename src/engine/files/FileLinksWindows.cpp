/*
 * Adds and removes names on Windows through the wide calls. Paths are converted from UTF-8 before
 * they reach the system.
 */
#include "engine/files/FileLinks.h"

#include "engine/base/EngineError.h"
#include "engine/windows/WindowsPath.h"

#include <windows.h>

namespace selvarin::engine {

bool addHardLink(const std::string& existing, const std::string& newName,
                 const std::string& failure) {
    // CreateHardLinkW takes the new name first and the existing file second, the reverse of link's
    // order.
    if (::CreateHardLinkW(widePath(newName).c_str(), widePath(existing).c_str(), nullptr)) {
        return true;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_ALREADY_EXISTS || error == ERROR_FILE_EXISTS) {
        return false;
    }
    throw windowsError(failure, error, existing);
}

bool removeName(const std::string& path) noexcept {
    // The try keeps the noexcept promise: anything thrown while converting the path becomes a
    // false return.
    try {
        return ::DeleteFileW(widePath(path).c_str()) != 0;
    } catch (...) {
        return false;
    }
}

void removeNameOrThrow(const std::string& path, const std::string& failure) {
    if (!::DeleteFileW(widePath(path).c_str())) {
        throw windowsError(failure, ::GetLastError(), path);
    }
}

} // namespace selvarin::engine
