/*
 * Serialises console output across threads with one mutex and flushes every line. printLine writes
 * to a switchable stream that starts as standard output, printError always writes to standard
 * error and printData always to standard output. sendConsoleLinesToStandardError moves printLine
 * to standard error for good.
 */
#include "Console.h"

#include <cstdio>
#include <mutex>

namespace selvarin {

namespace {

std::mutex consoleMutex;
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

} // namespace selvarin
