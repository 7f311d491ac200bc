#pragma once

#include <optional>
#include <string>
#include <vector>

namespace selvarin::cli {

enum class Command { Encrypt, Decrypt, Verify, Info, Hide, Restore, Hidden, Watch, Rekey };

struct Invocation {
    Command command = Command::Encrypt;
    std::optional<std::string> passwordFile;
    std::optional<std::string> newPasswordFile; // rekey
    bool force = false;                         // replace existing outputs
    int jobs = 2;
    bool help = false;
    bool generalHelp = false;
    std::vector<std::string> files;
};

// Thrown for anything the user typed wrong; main answers with the usage text and status 2.
struct UsageError {
    std::string message;
};

[[nodiscard]] Invocation parseCommandLine(const std::vector<std::string>& arguments);
[[nodiscard]] std::string usageText();
[[nodiscard]] std::string usageText(Command command);

} // namespace selvarin::cli
