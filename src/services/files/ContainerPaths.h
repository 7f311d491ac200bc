#pragma once

#include <QString>

namespace selvarin::services {

// The names the browser derives from a container's path.
class ContainerPaths final {
public:
    ContainerPaths() = delete;

    // The text after the last separator.
    [[nodiscard]] static QString fileName(const QString& path);
    // The name its plaintext is shown and saved under: without the trailing ".encrypted", or with
    // ".decrypted" appended when it has no such ending (letter case counts).
    [[nodiscard]] static QString plaintextName(const QString& containerPath);
    // Where the file it was made from would be: every ".encrypted" taken out (letter case counts).
    [[nodiscard]] static QString originalPath(const QString& containerPath);
    // Whether the path ends in ".encrypted" in any letter case.
    [[nodiscard]] static bool hasContainerEnding(const QString& path);
};

} // namespace selvarin::services
