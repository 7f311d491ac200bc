/*
 * Windows versions of TempDir and runCommand, plus runsUnderWine. CreateDirectoryW fails when the
 * name already exists, so a clash just tries another random name, up to 16 times before throwing.
 * runCommand passes _pclose's result through as the status unchanged.
 */
#include "TestFiles.h"

#include <windows.h>

#include <array>
#include <cstdio>
#include <random>
#include <stdexcept>

namespace selvarin::testing {

TempDir::TempDir() {
    std::random_device random;
    for (int attempt = 0; attempt < 16; ++attempt) {
        const auto candidate =
            std::filesystem::temp_directory_path() / ("selvarin-test-" + std::to_string(random()));
        if (::CreateDirectoryW(candidate.c_str(), nullptr)) {
            m_path = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
}

TempDir::~TempDir() {
    std::error_code ignored;
    // Read-only files cannot be deleted on Windows until the attribute goes.
    for (auto it = std::filesystem::recursive_directory_iterator(m_path, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
        // Every file and folder gets write permission back, and errors are ignored so the
        // destructor never throws.
        std::filesystem::permissions(it->path(), std::filesystem::perms::owner_write,
                                     std::filesystem::perm_options::add, ignored);
    }
    std::filesystem::remove_all(m_path, ignored);
}

CommandResult runCommand(const std::string& command) {
    CommandResult result;
    FILE* pipe = ::_popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return result;
    }
    std::array<char, 4096> buffer{};
    std::size_t got = 0;
    while ((got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        result.output.append(buffer.data(), got);
    }
    result.status = ::_pclose(pipe);
    return result;
}

bool runsUnderWine() {
    // Only Wine's ntdll exports wine_get_version, so on real Windows the lookup gives null.
    return ::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr;
}

} // namespace selvarin::testing
