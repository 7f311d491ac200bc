/*
 * Windows paths travel as UTF-8 both ways. Listing goes through listFolderWindows, and its names
 * are then copied into QByteArrays.
 */
#include "NativeNames.h"

#include "FileStatusWindows.h"

namespace selvarin::platform {

QByteArray nativePathOf(const QString& path) {
    return path.toUtf8();
}

QString pathFromNative(const QByteArray& nativePath) {
    return QString::fromUtf8(nativePath);
}

bool endsWithSeparator(const QByteArray& nativePath) {
    // Windows accepts both separators, so a path ending in either one needs no added slash.
    return nativePath.endsWith('/') || nativePath.endsWith('\\');
}

bool listNativeFolder(const QByteArray& nativePath, bool refuseLink, std::vector<QByteArray>& names,
                      std::error_code& failure) {
    std::vector<std::string> found;
    // The local vector leaves the caller's names untouched when listing fails.
    if (!listFolderWindows(nativePath.toStdString(), refuseLink, found, failure)) {
        return false;
    }
    for (const std::string& name : found) {
        names.emplace_back(name.data(), static_cast<qsizetype>(name.size()));
    }
    return true;
}

} // namespace selvarin::platform
