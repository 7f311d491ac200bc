#pragma once

#include <optional>
#include <string>

namespace selvarin::cli {

// Where the password comes from, in order: a file named on the command line, the environment
// variable SELVARIN_PASSWORD, the terminal without echo. Never from an argument, which other
// users could read from the process list.
struct PasswordRequest {
    std::optional<std::string> passwordFile;
    bool confirm = false; // asked twice on a terminal, for new containers
};

// Fails with a PasswordUnavailable when no source can give one.
[[nodiscard]] std::string obtainPassword(const PasswordRequest& request);

struct PasswordUnavailable {
    std::string message;
};

} // namespace selvarin::cli
