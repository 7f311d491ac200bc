/*
 * Flushes a file's content on Windows through FlushFileBuffers. A request for a folder returns at
 * once without touching the disk.
 */
#include "engine/files/FolderSync.h"

#include "engine/base/EngineError.h"
#include "engine/windows/WindowsPath.h"

#include <windows.h>

namespace selvarin::engine {

void syncToDisk(const std::string& path, SyncTarget target, const std::string& failure) {
    // NTFS makes a folder's entries durable with the rename itself; only a file's content is
    // flushed.
    if (target == SyncTarget::Folder) {
        return;
    }
    // FlushFileBuffers needs a handle opened for writing, hence GENERIC_WRITE on an existing file.
    // The wide path keeps names outside the ANSI code page.
    const HANDLE file = ::CreateFileW(widePath(path).c_str(), GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw windowsError("Cannot open for syncing", ::GetLastError(), path);
    }
    const BOOL flushed = ::FlushFileBuffers(file);
    // The error is read before CloseHandle can replace it.
    const DWORD error = ::GetLastError();
    ::CloseHandle(file);
    if (!flushed) {
        throw windowsError(failure, error, path);
    }
}

} // namespace selvarin::engine
