#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace selvarin::engine {

// The display name of a path: the text after its last separator ("/" here; "\" and "/" on
// Windows), or the whole path when it has none.
[[nodiscard]] std::string fileNameOf(std::string_view path);

// The length of UTF-8 text in UTF-16 code units, the unit in which path limits are stated; a
// byte that is not valid UTF-8 counts as one unit.
[[nodiscard]] std::size_t utf16Length(std::string_view utf8);

} // namespace selvarin::engine
