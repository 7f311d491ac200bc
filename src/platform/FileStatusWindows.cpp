/*
 * Describes a Windows name and lists a folder's names, using wide-character Win32 calls on UTF-8
 * paths. fileStatusWindows opens the name itself first without following a reparse point. Only
 * when that name is a link and follow is set does it open again through to the target.
 * listFolderWindows can use it to refuse a link in place of a folder before searching with
 * FindFirstFileExW.
 */
#include "FileStatusWindows.h"

#include "engine/base/EngineError.h"
#include "engine/windows/WindowsHandle.h"
#include "engine/windows/WindowsPath.h"

#include <windows.h>

namespace selvarin::platform {

namespace {

using engine::WindowsHandle;

// File times count 100 ns ticks from 1601; in nanoseconds from then they would not fit.
constexpr std::int64_t ticksFrom1601To1970 = 116'444'736'000'000'000;

std::error_code systemCode(DWORD error) {
    return {static_cast<int>(error), std::system_category()};
}

// Asks for attributes only, so a file held open without sharing still answers.
HANDLE openForStatus(const std::wstring& path, bool follow) {
    // FILE_FLAG_BACKUP_SEMANTICS lets CreateFileW open a folder. Without follow,
    // FILE_FLAG_OPEN_REPARSE_POINT opens the link or junction itself rather than what it leads to.
    const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
    return ::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, flags, nullptr);
}

// Only symbolic links and mount points (junctions) count as links. Any other reparse tag leaves
// isLink false.
bool isLinkTag(DWORD tag) {
    return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT;
}

bool describe(HANDLE file, FileStatusWindows& status) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)) {
        return false;
    }
    status.volume = info.dwVolumeSerialNumber;
    // The 64-bit index joins the high and low halves: high 1 and low 2 give 0x100000002.
    status.index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    const std::uint64_t created = (std::uint64_t{info.ftCreationTime.dwHighDateTime} << 32) |
                                  info.ftCreationTime.dwLowDateTime;
    status.createdNs = static_cast<std::int64_t>(created) * 100;
    status.kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                      ? FileStatusWindows::Kind::Folder
                  : (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) ? FileStatusWindows::Kind::Other
                                                                    : FileStatusWindows::Kind::File;
    status.isLink = false;
    // Only a reparse point is asked for its tag, and a failed tag query counts as not a link.
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        FILE_ATTRIBUTE_TAG_INFO tag{};
        status.isLink =
            ::GetFileInformationByHandleEx(file, FileAttributeTagInfo, &tag, sizeof tag) &&
            isLinkTag(tag.ReparseTag);
    }
    return true;
}

} // namespace

std::optional<FileStatusWindows> fileStatusWindows(const std::string& path, bool follow) {
    std::wstring wide;
    try {
        wide = engine::widePath(path);
    } catch (const engine::EngineError&) {
        return std::nullopt;
    }
    FileStatusWindows status;
    {
        // The block scope closes the handle on the name itself before the target is opened.
        const WindowsHandle self(openForStatus(wide, false));
        if (!self.valid() || !describe(self.get(), status)) {
            return std::nullopt;
        }
    }
    if (!status.isLink) {
        return status;
    }
    // A link stays Other unless its target can be described. A described target keeps isLink but
    // takes the target's key and kind.
    status.kind = FileStatusWindows::Kind::Other;
    if (follow) {
        const WindowsHandle target(openForStatus(wide, true));
        FileStatusWindows reached;
        if (target.valid() && describe(target.get(), reached)) {
            reached.isLink = true;
            return reached;
        }
    }
    return status;
}

bool listFolderWindows(const std::string& path, bool refuseLink, std::vector<std::string>& names,
                       std::error_code& failure) {
    std::wstring wide;
    try {
        wide = engine::widePath(path);
    } catch (const engine::EngineError&) {
        failure = std::make_error_code(std::errc::invalid_argument);
        return false;
    }
    // The check does not follow, so a link or junction standing where the folder was is refused
    // with not_a_directory instead of being listed through.
    if (refuseLink) {
        const auto status = fileStatusWindows(path, false);
        if (!status) {
            failure = systemCode(::GetLastError());
            return false;
        }
        if (status->isLink || status->kind != FileStatusWindows::Kind::Folder) {
            failure = std::make_error_code(std::errc::not_a_directory);
            return false;
        }
    }
    // The search pattern is the folder plus "\*", with a separator added only when missing: C:\a
    // becomes C:\a\*.
    if (!wide.ends_with(L'\\')) {
        wide += L'\\';
    }
    wide += L'*';
    WIN32_FIND_DATAW found{};
    const HANDLE search = ::FindFirstFileExW(wide.c_str(), FindExInfoBasic, &found,
                                             FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        failure = systemCode(::GetLastError());
        return false;
    }
    DWORD error = ERROR_SUCCESS;
    do {
        const std::wstring_view name(found.cFileName);
        if (name != L"." && name != L"..") {
            names.push_back(engine::utf8Of(name));
        }
        // Each pass keeps the current entry and then fetches the next. The first failed fetch ends
        // the loop, and only ERROR_NO_MORE_FILES counts as success.
        if (!::FindNextFileW(search, &found)) {
            error = ::GetLastError();
        }
    } while (error == ERROR_SUCCESS);
    ::FindClose(search);
    // On any other error, names keeps what was gathered so far while false is returned.
    if (error != ERROR_NO_MORE_FILES) {
        failure = systemCode(error);
        return false;
    }
    return true;
}

} // namespace selvarin::platform
