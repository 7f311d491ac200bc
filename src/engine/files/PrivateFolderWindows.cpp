/*
 * Finds the user's temporary folder and creates and removes private folders in it on Windows.
 * create builds a security descriptor that gives only the current user access. It then draws
 * random names until CreateDirectoryW makes a folder with that descriptor. remove deletes such a
 * folder with everything in it, removing links and junctions inside as names without entering
 * them.
 */
#include "engine/files/PrivateFolderWindows.h"

#include "engine/base/EngineError.h"
#include "engine/crypto/Crypto.h"
#include "engine/windows/WindowsPath.h"
#include "engine/windows/WindowsUser.h"

#include <windows.h>

#include <sddl.h>

#include <array>
#include <memory>
#include <vector>

namespace selvarin::engine {

namespace {

// Lets unique_ptr free the descriptor from ConvertStringSecurityDescriptorToSecurityDescriptorW
// with LocalFree.
struct LocalFreeDeleter {
    void operator()(void* memory) const noexcept { ::LocalFree(memory); }
};
using SecurityDescriptor = std::unique_ptr<void, LocalFreeDeleter>;

// Owned by the user, whose one entry gives full control to this folder and, inherited, to
// everything made in it; P protects the list from the parent's inheritable entries.
SecurityDescriptor userOnly(const std::string& where) {
    const std::wstring user = WindowsUser(where).sidText();
    const std::wstring sddl = L"O:" + user + L"D:P(A;OICI;FA;;;" + user + L")";
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                &descriptor, nullptr)) {
        throw windowsError("Cannot describe a private folder", ::GetLastError(), where);
    }
    return SecurityDescriptor(descriptor);
}

// Eight random bytes each become one of 32 characters. Since 256 is a multiple of 32, every
// character is equally likely, and a suffix carries 40 bits.
std::string randomSuffix() {
    std::array<std::uint8_t, 8> bytes{};
    crypto::randomBytes(bytes);
    static constexpr char digits[] = "0123456789abcdefghijklmnopqrstuv";
    std::string suffix;
    for (const std::uint8_t byte : bytes) {
        suffix += digits[byte % 32];
    }
    return suffix;
}

bool removeTree(const std::wstring& folder) {
    // Stays true only when every entry and the folder itself are gone. A failure is remembered,
    // but the walk goes on.
    bool removed = true;
    WIN32_FIND_DATAW entry{};
    HANDLE raw = ::FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &entry,
                                    FindExSearchNameMatch, nullptr, 0);
    if (raw != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring_view name(entry.cFileName);
            if (name == L"." || name == L"..") {
                continue;
            }
            const std::wstring path = folder + L"\\" + entry.cFileName;
            const DWORD attributes = entry.dwFileAttributes;
            if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
                // A link or junction: removing it removes the link, never what it leads to.
                removed =
                    ((attributes & FILE_ATTRIBUTE_DIRECTORY) ? ::RemoveDirectoryW(path.c_str())
                                                             : ::DeleteFileW(path.c_str())) &&
                    removed;
            } else if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
                // The call is placed before && removed so that it still runs after an earlier
                // failure.
                removed = removeTree(path) && removed;
            } else {
                // A read-only file refuses DeleteFileW, so the flag is cleared first.
                if (attributes & FILE_ATTRIBUTE_READONLY) {
                    ::SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
                }
                removed = ::DeleteFileW(path.c_str()) && removed;
            }
        } while (::FindNextFileW(raw, &entry));
        ::FindClose(raw);
    }
    // This still runs when the listing could not be opened; RemoveDirectoryW succeeds only on an
    // empty folder.
    return ::RemoveDirectoryW(folder.c_str()) && removed;
}

} // namespace

std::string PrivateFolder::temporaryFolder() {
    std::array<wchar_t, MAX_PATH + 1> path{};
    const DWORD length = ::GetTempPathW(static_cast<DWORD>(path.size()), path.data());
    // GetTempPathW returns the needed size when the buffer is too short, so a length above the
    // buffer means the path did not fit.
    if (length == 0 || length > path.size()) {
        throw windowsError("Cannot find the temporary folder", ::GetLastError(), "%TEMP%");
    }
    return utf8Of(std::wstring_view(path.data(), length));
}

std::string PrivateFolder::create(std::string_view prefix, const std::string& parent) {
    // A parent that already ends with a separator, as GetTempPathW's result does, gets none added.
    // Otherwise one backslash joins parent and prefix.
    const bool separated = parent.ends_with('\\') || parent.ends_with('/');
    const std::string start = parent + (separated ? "" : "\\") + std::string(prefix);
    const SecurityDescriptor descriptor = userOnly(parent);
    // descriptor must outlive the loop, because security only points at it.
    SECURITY_ATTRIBUTES security{sizeof(SECURITY_ATTRIBUTES), descriptor.get(), FALSE};
    // A name that is taken is never used: another is drawn, as mkdtemp does.
    DWORD error = ERROR_ALREADY_EXISTS;
    // Up to 100 names are tried. Any error other than a taken name ends the loop and is thrown
    // with parent named.
    for (int attempt = 0; attempt < 100 && error == ERROR_ALREADY_EXISTS; ++attempt) {
        const std::string path = start + randomSuffix();
        if (::CreateDirectoryW(widePath(path).c_str(), &security)) {
            return path;
        }
        error = ::GetLastError();
    }
    throw windowsError("Cannot create a temporary folder", error, parent);
}

bool PrivateFolder::remove(const std::string& folder) {
    std::wstring path;
    try {
        path = widePath(folder);
    } catch (const EngineError&) {
        return false;
    }
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD error = ::GetLastError();
        // Nothing at the name counts as removed.
        return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
    }
    // A link or junction at the name is removed as itself, so remove never deletes what it leads
    // to.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT) {
        return (attributes & FILE_ATTRIBUTE_DIRECTORY) ? ::RemoveDirectoryW(path.c_str())
                                                       : ::DeleteFileW(path.c_str());
    }
    // A plain file is not a private folder, so it is left in place.
    if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        return false;
    }
    return removeTree(path);
}

} // namespace selvarin::engine
