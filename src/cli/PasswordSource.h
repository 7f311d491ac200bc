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
    const char* environmentVariable = "SELVARIN_PASSWORD";
    const char* prompt = "Password: ";
};

// Fails with a PasswordUnavailable when no source can give one, and when what it gives is not
// UTF-8 text: the format hashes UTF-8 and the window can type nothing else, so such bytes would
// make a container that only this one source can open.
[[nodiscard]] std::string obtainPassword(const PasswordRequest& request);

struct PasswordUnavailable {
    std::string message;
};

// Overwrites a password the program holds before its memory is given back.
void wipePassword(std::string& password) noexcept;

} // namespace selvarin::cli
