#pragma once

#include <QString>

#include <chrono>
#include <memory>

namespace selvarin::platform {

// Opens a file with the application the desktop associates with its type.
class DefaultApplication {
public:
    enum class Outcome { Done, FileNotFound, NoApplication, PermissionDenied, Error };

    struct Result {
        Outcome outcome = Outcome::Error;
        // The platform's own words, for Error.
        QString message;
    };

    virtual ~DefaultApplication() = default;

    // Blocks until the desktop has taken the file or refused it, so callers on a user-interface
    // thread run it on a worker.
    [[nodiscard]] virtual Result open(const QString& path) = 0;

    // This system's implementation (Linux: xdg-open). An opener still running after handOver
    // (xdg-open without a desktop runs the application itself and ends only with it) counts as
    // having opened the file; Windows hands the file over at once and needs no wait.
    [[nodiscard]] static std::shared_ptr<DefaultApplication>
    system(std::chrono::milliseconds handOver);
};

} // namespace selvarin::platform
