#pragma once

#include <string>
#include <string_view>

namespace selvarin::engine {

// Paths travel through the program as UTF-8 and reach Win32 as UTF-16. widePath() also makes the
// path absolute and gives it the \\?\ prefix, so paths longer than MAX_PATH work and no name is
// reinterpreted (trailing dots and spaces, device names). Fails with a FileSystemError naming the
// path when it is not valid UTF-8.
[[nodiscard]] std::wstring widePath(const std::string& utf8Path);

// The same absolute path without the \\?\ prefix, for the calls that do not take it (the shell,
// command lines kept in the registry). Limited to the classic path length.
[[nodiscard]] std::wstring plainWidePath(const std::string& utf8Path);

// UTF-16 text from Win32 as UTF-8; unpaired surrogates become U+FFFD.
[[nodiscard]] std::string utf8Of(std::wstring_view wide);

} // namespace selvarin::engine
