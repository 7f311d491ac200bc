#pragma once

#include <QString>

#include <exception>

namespace selvarin::services {

// The name a path is shown under: the text after its last separator.
[[nodiscard]] QString displayName(const QString& path);

// The text an error is reported with: "Exception: ...", "FileSystemException: ...".
[[nodiscard]] QString errorTextOf(const std::exception& error);

// One console line.
void console(const QString& line);

} // namespace selvarin::services
