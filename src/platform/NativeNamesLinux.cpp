/*
 * Converts paths between QString and the locale's bytes through QFile's encodeName and decodeName.
 * A folder is listed through open, fdopendir and readdir, and with refuseLink the O_NOFOLLOW flag
 * makes a link fail at open instead of being listed. Every failure comes back as errno in the
 * generic category.
 */
#include "NativeNames.h"

#include <QFile>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <unistd.h>

namespace selvarin::platform {

namespace {

// closedir also closes the descriptor that fdopendir took over.
struct DirCloser {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};

} // namespace

QByteArray nativePathOf(const QString& path) {
    return QFile::encodeName(path);
}

QString pathFromNative(const QByteArray& nativePath) {
    return QFile::decodeName(nativePath);
}

bool endsWithSeparator(const QByteArray& nativePath) {
    return nativePath.endsWith('/');
}

bool listNativeFolder(const QByteArray& nativePath, bool refuseLink, std::vector<QByteArray>& names,
                      std::error_code& failure) {
    // O_DIRECTORY makes a path that is not a folder fail here instead of at fdopendir.
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (refuseLink ? O_NOFOLLOW : 0);
    const int fd = ::open(nativePath.constData(), flags);
    if (fd < 0) {
        failure = std::error_code(errno, std::generic_category());
        return false;
    }
    const std::unique_ptr<DIR, DirCloser> dir(::fdopendir(fd));
    if (!dir) {
        failure = std::error_code(errno, std::generic_category());
        ::close(fd);
        return false;
    }
    for (;;) {
        // readdir returns null both at the end and on error, and only errno tells the two apart.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0) {
                failure = std::error_code(errno, std::generic_category());
                // Names read before the error remain in the vector.
                return false;
            }
            return true;
        }
        const std::string_view name(entry->d_name);
        if (name != "." && name != "..") {
            names.emplace_back(entry->d_name, static_cast<qsizetype>(name.size()));
        }
    }
}

} // namespace selvarin::platform
