#include "engine/files/SafeFile.h"

#include "engine/base/EngineError.h"
#include "engine/files/FileIdentity.h"
#include "engine/files/SafeFileSystem.h"
#include "engine/windows/WindowsHandle.h"
#include "engine/windows/WindowsPath.h"

#include <windows.h>

#include <aclapi.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace selvarin::engine {

namespace {

constexpr DWORD shareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr DWORD largestTransfer = DWORD{1} << 30;

bool isMissing(DWORD error) {
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool isTaken(DWORD error) {
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

FileSystemError alreadyProcessed(const std::string& path) {
    return FileSystemError("The file is already being processed by another operation", path);
}

BY_HANDLE_FILE_INFORMATION informationOf(HANDLE file, const std::string& path) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(file, &info)) {
        throw windowsError("Cannot read file information", ::GetLastError(), path);
    }
    return info;
}

// The SIDs that stand for this process's user: its user and the owner it gives new files (an
// administrator's files are owned by the Administrators group).
bool ownedByThisUser(HANDLE file) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(file, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr,
                          nullptr, nullptr, &descriptor) != ERROR_SUCCESS) {
        return false;
    }
    bool ours = false;
    HANDLE token = nullptr;
    if (::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) {
        for (const TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
            DWORD size = 0;
            ::GetTokenInformation(token, kind, nullptr, 0, &size);
            std::vector<std::uint8_t> buffer(size);
            if (size == 0 || !::GetTokenInformation(token, kind, buffer.data(), size, &size)) {
                continue;
            }
            const PSID sid = kind == TokenUser
                                 ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                                 : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
            ours = ours || ::EqualSid(owner, sid);
        }
        ::CloseHandle(token);
    }
    ::LocalFree(descriptor);
    return ours;
}

void deleteThroughHandle(HANDLE file, const std::string& path) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    if (!::SetFileInformationByHandle(file, FileDispositionInfo, &disposition,
                                      sizeof disposition)) {
        throw windowsError("Cannot delete file", ::GetLastError(), path);
    }
}

// Clears the working name of what a crashed operation of ours left there. Only a plain file of
// this user with one link qualifies; a live operation holds its working file with no sharing
// at all, so opening it fails, and anything else (a reparse point, a folder, another user's
// file, a file linked elsewhere too) may be someone's trap or someone's data and is left alone.
void removeLeftover(const std::string& path) {
    const WindowsHandle file(::CreateFileW(
        widePath(path).c_str(), DELETE | FILE_READ_ATTRIBUTES | READ_CONTROL, 0, nullptr,
        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!file.valid()) {
        const DWORD error = ::GetLastError();
        if (isMissing(error)) {
            return;
        }
        if (error == ERROR_SHARING_VIOLATION) {
            throw alreadyProcessed(path);
        }
        throw windowsError("Cannot inspect working file", error, path);
    }
    const auto inTheWay = [&path](const char* what) {
        return FileSystemError(std::string("Cannot create working file: ") + what +
                                   " is in the way and was left untouched",
                               path);
    };
    const BY_HANDLE_FILE_INFORMATION info = informationOf(file.get(), path);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        throw inTheWay("a symbolic link");
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        throw inTheWay("something that is not a regular file");
    }
    if (!ownedByThisUser(file.get())) {
        throw inTheWay("a file of another user");
    }
    if (info.nNumberOfLinks != 1) {
        throw inTheWay("a file with other links");
    }
    deleteThroughHandle(file.get(), path);
}

FILETIME fileTimeOf(std::int64_t unixNs) {
    const auto ticks = static_cast<std::uint64_t>(unixNs / 100 + 116'444'736'000'000'000);
    return FILETIME{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
}

// A rename through the open handle: the working file's share mode (its lock) holds throughout,
// which a rename by name could not do. The system takes the target in its native form.
DWORD renameThroughHandle(HANDLE file, const std::string& outputPath, bool replace) {
    std::wstring target = widePath(outputPath);
    if (target.starts_with(LR"(\\?\)")) {
        target.replace(0, 4, LR"(\??\)");
    }
    const std::size_t nameBytes = target.size() * sizeof(wchar_t);
    std::vector<std::uint8_t> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
    auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    rename->ReplaceIfExists = replace ? TRUE : FALSE;
    rename->RootDirectory = nullptr;
    rename->FileNameLength = static_cast<DWORD>(nameBytes);
    std::memcpy(rename->FileName, target.c_str(), nameBytes + sizeof(wchar_t));
    if (!::SetFileInformationByHandle(file, FileRenameInfo, rename,
                                      static_cast<DWORD>(buffer.size()))) {
        return ::GetLastError();
    }
    return ERROR_SUCCESS;
}

} // namespace

void detail::syncFolderOf(const std::string&) {
    // Windows has no flush for a folder: the renames here are written through (a flushed handle
    // after the rename, or MOVEFILE_WRITE_THROUGH), which is what makes the new entry durable.
}

detail::MoveOutcome detail::moveWithoutReplacing(const std::string& from, const std::string& to) {
    if (::MoveFileExW(widePath(from).c_str(), widePath(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
        return MoveOutcome::Moved;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_NOT_SAME_DEVICE) {
        return MoveOutcome::OtherFileSystem;
    }
    if (isTaken(error)) {
        throw FileSystemError(destinationExists, to);
    }
    throw windowsError("Cannot move file", error, from);
}

InputFile::InputFile(const std::string& path)
    : m_path(path) {
    // Others may go on writing (as on POSIX); requireUnchanged() tells when they did.
    const HANDLE file =
        ::CreateFileW(widePath(path).c_str(), GENERIC_READ, shareAll, nullptr, OPEN_EXISTING,
                      FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = ::GetLastError();
        if (isMissing(error)) {
            throw FileSystemError("Input file does not exist", path);
        }
        throw windowsError("Cannot open input file", error, path);
    }
    m_fd = file;
    try {
        const BY_HANDLE_FILE_INFORMATION info = informationOf(file, path);
        if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            throw FileSystemError("Input file does not exist", path);
        }
        if (::GetFileType(file) != FILE_TYPE_DISK) {
            throw FileSystemError("Input is not a regular file", path);
        }
        m_identity = FileIdentity::ofDescriptor(file, path);
        m_permissions = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0400 : 0600;
    } catch (...) {
        ::CloseHandle(file);
        m_fd = noFile;
        throw;
    }
}

InputFile::~InputFile() {
    if (m_fd != noFile) {
        ::CloseHandle(m_fd);
    }
}

std::size_t InputFile::readAt(std::uint64_t offset, std::span<std::uint8_t> buffer) {
    std::size_t total = 0;
    while (total < buffer.size()) {
        // A positioned read on a synchronous handle: each call names its own offset, so calls
        // from several threads do not disturb each other.
        OVERLAPPED at{};
        const std::uint64_t position = offset + total;
        at.Offset = static_cast<DWORD>(position);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        const DWORD wanted =
            static_cast<DWORD>(std::min<std::size_t>(buffer.size() - total, largestTransfer));
        DWORD got = 0;
        if (!::ReadFile(m_fd, buffer.data() + total, wanted, &got, &at)) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_HANDLE_EOF) {
                break;
            }
            throw windowsError("Cannot read input file", error, m_path);
        }
        if (got == 0) {
            break;
        }
        total += got;
    }
    return total;
}

std::uint64_t InputFile::currentSize() const {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(m_fd, &size)) {
        throw windowsError("Cannot read input file", ::GetLastError(), m_path);
    }
    return static_cast<std::uint64_t>(size.QuadPart);
}

WorkingFile::WorkingFile(std::string workingPath)
    : m_path(std::move(workingPath)) {
    const std::wstring wide = widePath(m_path);
    for (int round = 0; round < 8; ++round) {
        // CREATE_NEW fails on anything at the name, a reparse point included, so the file is
        // always new and ours. No sharing: while it lives nobody else can open it, which is the
        // lock that tells other operations the name is taken.
        const HANDLE file = ::CreateFileW(
            wide.c_str(), GENERIC_WRITE | DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES, 0,
            nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            m_fd = file;
            const BY_HANDLE_FILE_INFORMATION info = informationOf(file, m_path);
            if (info.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) {
                ::CloseHandle(file);
                m_fd = noFile;
                throw FileSystemError("Cannot create working file: the new file is not a plain "
                                      "file",
                                      m_path);
            }
            return;
        }
        const DWORD error = ::GetLastError();
        if (!isTaken(error)) {
            throw windowsError("Cannot create working file", error, m_path);
        }
        removeLeftover(m_path);
    }
    throw alreadyProcessed(m_path);
}

WorkingFile::~WorkingFile() {
    discard();
}

void WorkingFile::write(std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const DWORD wanted =
            static_cast<DWORD>(std::min<std::size_t>(bytes.size(), largestTransfer));
        DWORD put = 0;
        if (!::WriteFile(m_fd, bytes.data(), wanted, &put, nullptr)) {
            throw windowsError("Cannot write working file", ::GetLastError(), m_path);
        }
        bytes = bytes.subspan(put);
    }
}

void WorkingFile::writeAt(std::uint64_t offset, std::span<const std::uint8_t> bytes) {
    std::size_t total = 0;
    while (total < bytes.size()) {
        // Each call names its own offset, as readAt does, so threads do not disturb each other.
        OVERLAPPED at{};
        const std::uint64_t position = offset + total;
        at.Offset = static_cast<DWORD>(position);
        at.OffsetHigh = static_cast<DWORD>(position >> 32);
        const DWORD wanted =
            static_cast<DWORD>(std::min<std::size_t>(bytes.size() - total, largestTransfer));
        DWORD put = 0;
        if (!::WriteFile(m_fd, bytes.data() + total, wanted, &put, &at)) {
            throw windowsError("Cannot write working file", ::GetLastError(), m_path);
        }
        total += put;
    }
}

void WorkingFile::commit(const std::string& outputPath, ExistingOutput existing) {
    if (m_finalModifiedNs) {
        const FILETIME modified = fileTimeOf(*m_finalModifiedNs);
        if (!::SetFileTime(m_fd, nullptr, nullptr, &modified)) {
            throw windowsError("Cannot set modification time of working file", ::GetLastError(),
                               m_path);
        }
    }
    if (!(m_finalPermissions & 0200)) {
        FILE_BASIC_INFO basic{};
        basic.FileAttributes = FILE_ATTRIBUTE_READONLY;
        if (!::SetFileInformationByHandle(m_fd, FileBasicInfo, &basic, sizeof basic)) {
            throw windowsError("Cannot set permissions of working file", ::GetLastError(), m_path);
        }
    }
    if (!::FlushFileBuffers(m_fd)) {
        throw windowsError("Cannot flush working file to disk", ::GetLastError(), m_path);
    }
    const DWORD error = renameThroughHandle(m_fd, outputPath, existing == ExistingOutput::Replace);
    if (error != ERROR_SUCCESS) {
        if (existing == ExistingOutput::Refuse && isTaken(error)) {
            throw FileSystemError(detail::destinationExists, outputPath);
        }
        throw windowsError("Cannot rename working file", error, outputPath);
    }
    m_committed = true;
    // Writes the renamed entry through before the output counts as in place.
    const bool flushed = ::FlushFileBuffers(m_fd);
    const DWORD flushError = ::GetLastError();
    ::CloseHandle(m_fd);
    m_fd = noFile;
    if (!flushed) {
        throw windowsError("Cannot flush working file to disk", flushError, outputPath);
    }
}

void WorkingFile::discard() noexcept {
    if (m_fd == noFile) {
        return;
    }
    // Deleted through the handle that made it, so only our own file can go.
    if (!m_committed) {
        FILE_DISPOSITION_INFO disposition{TRUE};
        ::SetFileInformationByHandle(m_fd, FileDispositionInfo, &disposition, sizeof disposition);
    }
    ::CloseHandle(m_fd);
    m_fd = noFile;
}

} // namespace selvarin::engine
