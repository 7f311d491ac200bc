/*
 * Asks with a single CreateFileW, opening for reading while sharing reading only. A failure with
 * ERROR_SHARING_VIOLATION means yes; any other failure, any success or an unconvertible path means
 * unknown, which is false.
 */
#include "WriteSharingProbeWindows.h"

#include "engine/base/EngineError.h"
#include "engine/windows/WindowsHandle.h"
#include "engine/windows/WindowsPath.h"

#include <windows.h>

namespace selvarin::platform {

bool isOpenForWritingByShareMode(const std::string& path) {
    std::wstring wide;
    try {
        wide = engine::widePath(path);
    } catch (const engine::EngineError&) {
        return false;
    }
    // The handle closes when file leaves scope, so the file is held only for this check.
    const engine::WindowsHandle file(::CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ,
                                                   nullptr, OPEN_EXISTING,
                                                   FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) {
        return ::GetLastError() == ERROR_SHARING_VIOLATION;
    }
    return false;
}

} // namespace selvarin::platform
