#pragma once

#include <QByteArray>
#include <QString>

#include <system_error>
#include <vector>

namespace selvarin::platform {

// Paths and names as this system's calls take them: on Linux the bytes QFile gives (the
// locale's encoding), on Windows UTF-8, which the Win32 layer turns into UTF-16.
[[nodiscard]] QByteArray nativePathOf(const QString& path);
[[nodiscard]] QString pathFromNative(const QByteArray& nativePath);
[[nodiscard]] bool endsWithSeparator(const QByteArray& nativePath);

// The names in a folder, without "." and "..", in no particular order. With refuseLink a folder
// that has become a link since it was looked at is refused, never listed.
[[nodiscard]] bool listNativeFolder(const QByteArray& nativePath, bool refuseLink,
                                    std::vector<QByteArray>& names, std::error_code& failure);

} // namespace selvarin::platform
