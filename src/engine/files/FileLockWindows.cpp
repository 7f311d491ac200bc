#include "engine/files/FileLockSystem.h"

#include "engine/base/EngineError.h"
#include "engine/windows/WindowsPath.h"

#include <windows.h>

namespace selvarin::engine::detail {

std::intptr_t openFileLock(const std::string& path, const std::string& failure) {
    // Everyone may share the file: the lock is the byte range below, not the share mode, so that
    // readers and a writer can all open it and then wait their turn. FILE_FLAG_OPEN_REPARSE_POINT
    // opens a link planted at the name as itself, and such a handle is refused below.
    const HANDLE file =
        ::CreateFileW(widePath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        throw windowsError(failure, ::GetLastError(), path);
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)) {
        const DWORD error = ::GetLastError();
        ::CloseHandle(file);
        throw windowsError(failure, error, path);
    }
    if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) {
        ::CloseHandle(file);
        throw FileSystemError(failure + ": it is not a plain file", path);
    }
    return reinterpret_cast<std::intptr_t>(file);
}

namespace {

// Every holder locks the file's first byte (a range past the end of the file may be locked).
constexpr DWORD lockedBytes = 1;

} // namespace

bool tryFileLock(std::intptr_t handle, FileLock::Mode mode, const std::string& failure,
                 const std::string& path) {
    DWORD flags = LOCKFILE_FAIL_IMMEDIATELY;
    if (mode == FileLock::Mode::exclusive) {
        flags |= LOCKFILE_EXCLUSIVE_LOCK;
    }
    OVERLAPPED at{}; // offset 0
    if (::LockFileEx(reinterpret_cast<HANDLE>(handle), flags, 0, lockedBytes, 0, &at)) {
        return true;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_LOCK_VIOLATION) {
        return false;
    }
    throw windowsError(failure, error, path);
}

void closeFileLock(std::intptr_t handle) noexcept {
    const auto file = reinterpret_cast<HANDLE>(handle);
    // The system releases the locks of a closed handle, but not necessarily at once: unlocking
    // first hands the lock to the next process without delay. Fails harmlessly when not locked.
    OVERLAPPED at{};
    ::UnlockFileEx(file, 0, lockedBytes, 0, &at);
    ::CloseHandle(file);
}

} // namespace selvarin::engine::detail

namespace selvarin::engine {

bool lockHeldElsewhere(const std::string& path) noexcept {
    // A working file is held through its share mode: while it lives nobody else can open it.
    try {
        const HANDLE file = ::CreateFileW(
            widePath(path).c_str(), GENERIC_READ,
            FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            return ::GetLastError() == ERROR_SHARING_VIOLATION;
        }
        ::CloseHandle(file);
        return false;
    } catch (...) {
        return false;
    }
}

} // namespace selvarin::engine
