/*
 * Each function takes one mutex, writes the whole line and a newline, then flushes, so lines from
 * different threads never interleave.
 */
#include "engine/base/Console.h"

#include <cmath>
#include <cstdio>
#include <mutex>

namespace selvarin {

namespace {

std::mutex consoleMutex;
// The stream printLine uses. sendConsoleLinesToStandardError switches it to stderr under the same
// mutex.
std::FILE* consoleStream = stdout;

void writeLine(std::FILE* stream, std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

} // namespace

void printLine(std::string_view line) {
    const std::lock_guard lock(consoleMutex);
    writeLine(consoleStream, line);
}

void printError(std::string_view line) {
    const std::lock_guard lock(consoleMutex);
    writeLine(stderr, line);
}

void printData(std::string_view line) {
    const std::lock_guard lock(consoleMutex);
    writeLine(stdout, line);
}

void sendConsoleLinesToStandardError() {
    const std::lock_guard lock(consoleMutex);
    consoleStream = stderr;
}

std::string decimalText(double value) {
    // Whole numbers below 1e15 print as an integer plus ".0" (800 gives "800.0"); other values use
    // %.15g (0.5 gives "0.5").
    if (std::isfinite(value) && value == std::floor(value) && std::abs(value) < 1e15) {
        return std::to_string(static_cast<long long>(value)) + ".0";
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", value);
    return text;
}

} // namespace selvarin
