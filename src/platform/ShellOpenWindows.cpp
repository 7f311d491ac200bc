#include "ShellOpenWindows.h"

#include "engine/base/EngineError.h"
#include "engine/windows/WindowsPath.h"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>
#include <shlwapi.h>

namespace selvarin::platform {

namespace {

using Outcome = ShellOpen::Outcome;

ShellOpen::Result failure(DWORD error, const std::string& path) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
        return {Outcome::FileNotFound, {}};
    case ERROR_NO_ASSOCIATION:
        return {Outcome::NoApplication, {}};
    case ERROR_ACCESS_DENIED:
        return {Outcome::PermissionDenied, {}};
    default:
        return {Outcome::Error, engine::windowsError("Cannot open file", error, path).message()};
    }
}

// The shell's older answer in hInstApp, for the handlers that leave the thread's last error unset.
DWORD errorOfShellCode(INT_PTR code) {
    switch (code) {
    case SE_ERR_FNF:
        return ERROR_FILE_NOT_FOUND;
    case SE_ERR_PNF:
        return ERROR_PATH_NOT_FOUND;
    case SE_ERR_ACCESSDENIED:
        return ERROR_ACCESS_DENIED;
    case SE_ERR_NOASSOC:
    case SE_ERR_ASSOCINCOMPLETE:
        return ERROR_NO_ASSOCIATION;
    case SE_ERR_OOM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return ERROR_GEN_FAILURE;
    }
}

// Shell handlers may use COM, which the calling thread must have entered; a thread already in
// another apartment keeps it.
class ComApartment final {
public:
    ComApartment()
        : m_entered(SUCCEEDED(
              ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
    ~ComApartment() {
        if (m_entered) {
            ::CoUninitialize();
        }
    }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;

private:
    bool m_entered;
};

// Whether the system knows no "open" verb for the file's type: neither a command line nor a
// handler the shell delegates to (the store's applications have only that). Asked before the
// shell, which for an unknown type would otherwise try the file itself as a program (Wine does).
bool hasNoApplication(const std::wstring& file) {
    const wchar_t* extension = ::PathFindExtensionW(file.c_str());
    const wchar_t* type = *extension != L'\0' ? extension : L".";
    const auto asked = [type](ASSOCSTR what) {
        DWORD length = 0;
        return ::AssocQueryStringW(ASSOCF_INIT_IGNOREUNKNOWN, what, type, L"open", nullptr,
                                   &length);
    };
    return asked(ASSOCSTR_COMMAND) == HRESULT_FROM_WIN32(ERROR_NO_ASSOCIATION) &&
           FAILED(asked(ASSOCSTR_DELEGATEEXECUTE));
}

} // namespace

ShellOpen::Result ShellOpen::open(const std::string& path) {
    std::wstring file;
    try {
        file = engine::plainWidePath(path);
        if (::GetFileAttributesW(engine::widePath(path).c_str()) == INVALID_FILE_ATTRIBUTES) {
            return failure(::GetLastError(), path);
        }
    } catch (const engine::EngineError& error) {
        return {Outcome::Error, error.message()};
    }

    const ComApartment apartment;
    if (hasNoApplication(file)) {
        return {Outcome::NoApplication, {}};
    }
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = file.c_str();
    info.nShow = SW_SHOWNORMAL;
    ::SetLastError(ERROR_SUCCESS);
    if (::ShellExecuteExW(&info)) {
        return {Outcome::Done, {}};
    }
    DWORD error = ::GetLastError();
    if (error == ERROR_SUCCESS) {
        error = errorOfShellCode(reinterpret_cast<INT_PTR>(info.hInstApp));
    }
    return failure(error, path);
}

} // namespace selvarin::platform
