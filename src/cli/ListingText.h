#pragma once

#include <string>
#include <string_view>

namespace selvarin::cli {

// Names in listings are shown one per line, so a name must not be able to break or forge a line:
// control characters (C0, DEL and the UTF-8 encoded C1 range) become \xHH and the backslash
// itself becomes \\. Everything else, including bytes that are not UTF-8, passes unchanged.
[[nodiscard]] std::string escapedForListing(std::string_view name);

// The exact inverse; text that is not a valid escape sequence is kept as it is.
[[nodiscard]] std::string unescapedFromListing(std::string_view shown);

// Whether text is well-formed UTF-8 (no overlong forms, surrogates or values past U+10FFFF).
[[nodiscard]] bool isValidUtf8(std::string_view text);

} // namespace selvarin::cli
