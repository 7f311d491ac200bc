#pragma once

#include <windows.h>

namespace selvarin::testing {

// Whether this Windows program runs under Wine, which differs from Windows where a test must
// say so: access lists, reparse points, one user.
inline bool underWine() {
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

} // namespace selvarin::testing
