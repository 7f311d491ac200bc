#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace selvarin::testing {

using Bytes = std::vector<std::uint8_t>;

// A fresh folder under the system temporary folder, removed with everything in it.
class TempDir final {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }
    [[nodiscard]] std::string file(const std::string& name) const {
        return (m_path / name).string();
    }

private:
    std::filesystem::path m_path;
};

// A small tmpfs mounted for the test's life. Only root may mount; reason() says why not.
class TmpfsMount final {
public:
    TmpfsMount(const std::filesystem::path& where, const std::string& options);
    ~TmpfsMount();
    TmpfsMount(const TmpfsMount&) = delete;
    TmpfsMount& operator=(const TmpfsMount&) = delete;

    [[nodiscard]] bool mounted() const { return m_mounted; }
    [[nodiscard]] const std::string& reason() const { return m_reason; }
    void remountReadOnly();

private:
    std::filesystem::path m_where;
    bool m_mounted = false;
    std::string m_reason;
};

[[nodiscard]] Bytes randomData(std::size_t size, std::uint32_t seed = 1);
void writeFile(const std::string& path, const Bytes& bytes);
void writeFile(const std::string& path, const std::string& text);
[[nodiscard]] Bytes readFile(const std::string& path);
[[nodiscard]] Bytes fromHex(const std::string& hex);
[[nodiscard]] std::string toHex(const std::uint8_t* data, std::size_t size);
[[nodiscard]] std::vector<std::string> listFolder(const std::filesystem::path& folder);
// Whether a file another process makes appears within the wait (a generous one: the machine may
// be loaded).
[[nodiscard]] bool waitForFile(const std::filesystem::path& path,
                               std::chrono::milliseconds wait = std::chrono::seconds(30));

// Runs a command through the shell; returns its exit status and standard output.
struct CommandResult {
    int status = -1;
    std::string output;
};
[[nodiscard]] CommandResult runCommand(const std::string& command);
[[nodiscard]] std::string shellQuote(const std::string& text);

#ifdef _WIN32
// Wine stands in for Windows here; some of what Windows keeps, Wine cannot show.
[[nodiscard]] bool runsUnderWine();
#endif

} // namespace selvarin::testing
