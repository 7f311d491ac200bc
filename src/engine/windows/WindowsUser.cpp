/*
 * Copies the process token's TOKEN_USER into an owned buffer once, at construction. sid() points
 * into that buffer and stays valid as long as the object, and sidText() formats that SID. The
 * token handle is closed when the constructor ends.
 */
#include "engine/windows/WindowsUser.h"

#include "engine/base/EngineError.h"
#include "engine/windows/WindowsHandle.h"

#include <sddl.h>

namespace selvarin::engine {

WindowsUser::WindowsUser(const std::string& where)
    : m_where(where) {
    HANDLE raw = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &raw)) {
        throw windowsError("Cannot read the process's user", ::GetLastError(), where);
    }
    const WindowsHandle token(raw);
    DWORD bytes = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &bytes);
    m_token.resize(bytes);
    if (bytes == 0 ||
        !::GetTokenInformation(token.get(), TokenUser, m_token.data(), bytes, &bytes)) {
        throw windowsError("Cannot read the process's user", ::GetLastError(), where);
    }
}

PSID WindowsUser::sid() const noexcept {
    return reinterpret_cast<const TOKEN_USER*>(m_token.data())->User.Sid;
}

std::wstring WindowsUser::sidText() const {
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(sid(), &text)) {
        throw windowsError("Cannot read the process's user", ::GetLastError(), m_where);
    }
    // ConvertSidToStringSidW allocates the text itself, so it is copied and then released with
    // LocalFree.
    std::wstring result(text);
    ::LocalFree(text);
    return result;
}

} // namespace selvarin::engine
