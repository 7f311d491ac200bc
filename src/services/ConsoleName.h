#pragma once

#include <QString>

#include <string>

namespace selvarin::services {

// Console lines name a file by the text of its path after the last forward slash.
[[nodiscard]] inline std::string consoleName(const QString& path) {
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1).toStdString();
}

} // namespace selvarin::services
