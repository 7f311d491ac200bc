#include "engine/base/EngineError.h"

#include "engine/windows/WindowsPath.h"

#include <windows.h>

namespace selvarin::engine {

FileSystemError windowsError(const std::string& what, unsigned long errorCode,
                             const std::string& path) {
    wchar_t* text = nullptr;
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, errorCode, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string reason;
    if (length > 0 && text != nullptr) {
        reason = utf8Of(std::wstring_view(text, length));
    }
    if (text != nullptr) {
        ::LocalFree(text);
    }
    // System messages end in a full stop and a line break; the message goes on after them.
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == ' ' || reason.back() == '.')) {
        reason.pop_back();
    }
    if (reason.empty()) {
        reason = "error " + std::to_string(errorCode);
    }
    // Some texts name the file through an insert, which stays as "%1" when inserts are ignored
    // (as they must be: the arguments of a system text are not known here).
    const std::string file = path.empty() ? std::string("the file") : path;
    for (std::size_t at = reason.find("%1"); at != std::string::npos;
         at = reason.find("%1", at + file.size())) {
        reason.replace(at, 2, file);
    }
    return FileSystemError(what + ": " + reason, path);
}

} // namespace selvarin::engine
