/*
 * Plain helpers for file-based tests: reproducible random bytes, whole-file binary writes and
 * reads, hex conversion both ways, sorted folder listings, shell single-quoting and polling for a
 * file to appear. Write and read failures throw std::runtime_error; waitForFile reports a timeout
 * by returning false.
 */
#include "TestFiles.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <thread>

namespace selvarin::testing {

Bytes randomData(std::size_t size, std::uint32_t seed) {
    // The same seed gives the same bytes on every run; each byte is the low 8 bits of one 32-bit
    // draw, so a draw of 0x12345678 gives 0x78.
    std::mt19937 generator(seed);
    Bytes bytes(size);
    std::generate(bytes.begin(), bytes.end(),
                  [&] { return static_cast<std::uint8_t>(generator()); });
    return bytes;
}

void writeFile(const std::string& path, const Bytes& bytes) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    // A single check after the write catches both a file that could not be opened and a write that
    // failed, since both leave the stream failed.
    if (!file) {
        throw std::runtime_error("cannot write " + path);
    }
}

void writeFile(const std::string& path, const std::string& text) {
    writeFile(path, Bytes(text.begin(), text.end()));
}

Bytes readFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw std::runtime_error("cannot read " + path);
    }
    // The extra parentheses keep this from being parsed as a function declaration.
    return Bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

Bytes fromHex(const std::string& hex) {
    Bytes bytes;
    // Reads two digits at a time, so "0aff" gives {0x0a, 0xff}; an odd last digit is dropped, and
    // std::stoul throws on a pair that is not hex.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

std::string toHex(const std::uint8_t* data, std::size_t size) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string hex;
    for (std::size_t i = 0; i < size; ++i) {
        // The high nibble comes first, so 0x3c gives "3c".
        hex.push_back(digits[data[i] >> 4]);
        hex.push_back(digits[data[i] & 0x0F]);
    }
    return hex;
}

std::vector<std::string> listFolder(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    // directory_iterator yields entries in no set order, so sorting lets tests compare listings
    // directly.
    std::sort(names.begin(), names.end());
    return names;
}

std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        // Each single quote becomes '\'' (close, escaped quote, reopen), so it's turns into
        // 'it'\''s'.
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

bool waitForFile(const std::filesystem::path& path, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() >= deadline) {
            return false;
        }
        // Polls every 10 ms until the file exists or the deadline passes.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace selvarin::testing
