#pragma once

#include <string_view>

namespace selvarin::cli {

// Plain diagnostics: one line each, never a key or password.
void printLine(std::string_view line);
void printError(std::string_view line);

} // namespace selvarin::cli
