#include "Console.h"

#include <cstdio>
#include <mutex>

namespace selvarin {

namespace {
std::mutex consoleMutex;

void writeLine(std::FILE* stream, std::string_view line) {
    const std::lock_guard lock(consoleMutex);
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}
} // namespace

void printLine(std::string_view line) {
    writeLine(stdout, line);
}
void printError(std::string_view line) {
    writeLine(stderr, line);
}

} // namespace selvarin
