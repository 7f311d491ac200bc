#pragma once

#include <cstdio>
#include <string_view>

namespace selvarin::cli {

// One line of a command's data on standard output, which carries nothing else once console
// lines were sent to standard error.
inline void printData(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace selvarin::cli
