#include "engine/files/FileIdentity.h"

#include "engine/base/EngineError.h"
#include "engine/windows/WindowsHandle.h"
#include "engine/windows/WindowsPath.h"

#include <windows.h>

namespace selvarin::engine {

namespace {

// FILETIME counts 100 ns from 1601; identities count nanoseconds from 1970 on every system.
constexpr std::int64_t windowsEpochToUnixEpoch = 116'444'736'000'000'000;

std::int64_t nanoseconds(std::int64_t fileTime) {
    return (fileTime - windowsEpochToUnixEpoch) * 100;
}

std::int64_t nanoseconds(const FILETIME& time) {
    return nanoseconds(static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime));
}

bool isMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
           error == ERROR_INVALID_NAME || error == ERROR_BAD_NETPATH;
}

// The name itself, never what a reparse point at it leads to; a folder opens too.
HANDLE openName(const std::string& path, DWORD access) {
    return ::CreateFileW(
        widePath(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

} // namespace

FileIdentity FileIdentity::ofDescriptor(NativeFile file, const std::string& path) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)) {
        throw windowsError("Cannot read file information", ::GetLastError(), path);
    }
    FileIdentity identity;
    identity.device = info.dwVolumeSerialNumber;
    identity.inode = (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    identity.size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    identity.modifiedNs = nanoseconds(info.ftLastWriteTime);
    // NTFS keeps a change time too (a rename or an attribute change moves it); file systems
    // without one leave the write time to stand for it.
    FILE_BASIC_INFO basic{};
    if (::GetFileInformationByHandleEx(file, FileBasicInfo, &basic, sizeof basic) &&
        basic.ChangeTime.QuadPart != 0) {
        identity.changedNs = nanoseconds(basic.ChangeTime.QuadPart);
    } else {
        identity.changedNs = identity.modifiedNs;
    }
    return identity;
}

std::optional<FileIdentity> FileIdentity::ofPath(const std::string& path) {
    const WindowsHandle file(openName(path, FILE_READ_ATTRIBUTES));
    if (!file.valid()) {
        const DWORD error = ::GetLastError();
        if (isMissing(error)) {
            return std::nullopt;
        }
        throw windowsError("Cannot read file information", error, path);
    }
    return ofDescriptor(file.get(), path);
}

bool removeIfUnchanged(const std::string& path, const FileIdentity& expected) {
    // The check and the deletion go through one handle, so the file checked is the one deleted.
    const WindowsHandle file(openName(path, DELETE | FILE_READ_ATTRIBUTES));
    if (!file.valid()) {
        const DWORD error = ::GetLastError();
        if (isMissing(error)) {
            return false;
        }
        throw windowsError("Cannot delete file", error, path);
    }
    if (FileIdentity::ofDescriptor(file.get(), path) != expected) {
        return false;
    }
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!::SetFileInformationByHandle(file.get(), FileDispositionInfo, &disposition,
                                      sizeof disposition)) {
        throw windowsError("Cannot delete file", ::GetLastError(), path);
    }
    return true;
}

} // namespace selvarin::engine
