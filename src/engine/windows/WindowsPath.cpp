#include "engine/windows/WindowsPath.h"

#include "engine/base/EngineError.h"

#include <windows.h>

#include <algorithm>

namespace selvarin::engine {

namespace {

std::wstring wideText(const std::string& utf8, const std::string& path) {
    if (utf8.empty()) {
        return {};
    }
    // The first call, with no buffer, only reports the length. MB_ERR_INVALID_CHARS makes invalid
    // UTF-8 report 0, which becomes the error below.
    const int length = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                             static_cast<int>(utf8.size()), nullptr, 0);
    if (length <= 0) {
        throw FileSystemError("Path is not valid UTF-8", path);
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                          wide.data(), length);
    return wide;
}

std::wstring fullPath(const std::wstring& path, const std::string& original) {
    // With no buffer the result counts the terminator. The second call returns the length without
    // it, so a result not below needed means the path did not fit.
    const DWORD needed = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) {
        throw windowsError("Cannot resolve path", ::GetLastError(), original);
    }
    std::wstring full(needed, L'\0');
    const DWORD written = ::GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (written == 0 || written >= needed) {
        throw windowsError("Cannot resolve path", ::GetLastError(), original);
    }
    full.resize(written);
    return full;
}

} // namespace

std::wstring widePath(const std::string& utf8Path) {
    std::wstring path = wideText(utf8Path, utf8Path);
    if (path.empty()) {
        throw FileSystemError("Path is empty", utf8Path);
    }
    if (path.starts_with(LR"(\\?\)")) {
        return path;
    }
    std::replace(path.begin(), path.end(), L'/', L'\\');
    if (path.starts_with(LR"(\\.\)")) {
        return path; // a device: never a file of ours, but left as the caller named it
    }
    path = fullPath(path, utf8Path);
    if (path.starts_with(LR"(\\)")) {
        // A network path keeps its server name: \\server\share\a becomes \\?\UNC\server\share\a.
        return LR"(\\?\UNC\)" + path.substr(2);
    }
    return LR"(\\?\)" + path;
}

std::wstring plainWidePath(const std::string& utf8Path) {
    std::wstring path = widePath(utf8Path);
    if (path.starts_with(LR"(\\?\UNC\)")) {
        return LR"(\\)" + path.substr(8);
    }
    if (path.starts_with(LR"(\\?\)")) {
        return path.substr(4);
    }
    return path;
}

std::string utf8Of(std::wstring_view wide) {
    if (wide.empty()) {
        return {};
    }
    // Flags of 0 let ill-formed input be converted rather than refused; a failed size query yields
    // an empty string instead of an error.
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()),
                                             nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(std::max(length, 0)), '\0');
    if (length > 0) {
        ::WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(),
                              length, nullptr, nullptr);
    }
    return utf8;
}

} // namespace selvarin::engine
