#pragma once

#include <QString>
#include <QStringList>

#include <exception>

namespace selvarin::services {

// The name a path is shown under: the text after its last separator.
[[nodiscard]] QString displayName(const QString& path);

// The text an error is reported with: "Exception: ...", "FileSystemException: ...".
[[nodiscard]] QString errorTextOf(const std::exception& error);

// A count and its unit, the unit plural unless the count is one: "1 file", "3 days".
[[nodiscard]] QString plural(qint64 count, const QString& unit);

// One line per item, each after the bullet and a space.
[[nodiscard]] QString bulleted(const QStringList& items,
                               const QString& bullet = QStringLiteral("•"));

// One console line.
void console(const QString& line);

} // namespace selvarin::services
