#pragma once

#include <string>

namespace selvarin::platform {

// Opens a file (UTF-8 path) with the application Windows associates with its type, through
// ShellExecuteExW with the verb "open". Never shows a dialog of the shell's own: a file type
// without an application is an outcome, not a question to the user. Blocks until the shell has
// started the application or refused, so callers on a user-interface thread run it on a worker.
class ShellOpen final {
public:
    // The outcomes of the platform layer's DefaultApplication.
    enum class Outcome { Done, FileNotFound, NoApplication, PermissionDenied, Error };

    struct Result {
        Outcome outcome = Outcome::Error;
        // The system's own words, for Error.
        std::string message;
    };

    ShellOpen() = delete;

    [[nodiscard]] static Result open(const std::string& path);
};

} // namespace selvarin::platform
