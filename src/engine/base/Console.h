#pragma once

#include <string>
#include <string_view>

namespace selvarin {

// The console: plain diagnostic lines without levels or time stamps, never a key or password.
// printLine writes to standard output; printError to standard error, for command-line failures.
void printLine(std::string_view line);
void printError(std::string_view line);

// For tools whose standard output carries data: diagnostic lines then go to standard error.
void sendConsoleLinesToStandardError();
// A line of a tool's data (a listing): always standard output, whatever printLine does.
void printData(std::string_view line);

// Numbers in console lines read like 800.0 or 0.5.
[[nodiscard]] std::string decimalText(double value);

} // namespace selvarin
