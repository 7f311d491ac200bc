#include "PrivateTemporaryFolder.h"

#include "AppPaths.h"

#include "engine/base/EngineError.h"

#include <QFile>

#ifdef Q_OS_WIN
#include "engine/files/PrivateFolderWindows.h"

#include <QDir>
#else
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#endif

namespace selvarin::records {

#ifdef Q_OS_WIN

// Windows has no mkdtemp and no mode bits: the engine makes the folder new with an access list
// for the user alone, and removes it without entering links or junctions.
PrivateTemporaryFolder::PrivateTemporaryFolder(std::string_view prefix) {
    const QString root = QDir::toNativeSeparators(AppPaths::temporaryFolder());
    m_path = QDir::fromNativeSeparators(
        QString::fromStdString(engine::PrivateFolder::create(prefix, root.toStdString())));
}

bool PrivateTemporaryFolder::remove(const QString& folder) {
    return engine::PrivateFolder::remove(QDir::toNativeSeparators(folder).toStdString());
}

#else

PrivateTemporaryFolder::PrivateTemporaryFolder(std::string_view prefix) {
    const QString root = AppPaths::temporaryFolder();
    std::string pattern = QFile::encodeName(root).toStdString();
    pattern += '/';
    pattern += prefix;
    pattern += "XXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    // mkdtemp makes a new folder with mode 0700 or fails; it never takes one that is there.
    if (::mkdtemp(name.data()) == nullptr) {
        throw engine::systemError("Cannot create a temporary folder", errno, root.toStdString());
    }
    m_path = QFile::decodeName(name.data());
}

bool PrivateTemporaryFolder::remove(const QString& folder) {
    std::error_code error;
    std::filesystem::remove_all(QFile::encodeName(folder).toStdString(), error);
    return !error;
}

#endif

PrivateTemporaryFolder::~PrivateTemporaryFolder() {
    if (!m_kept) {
        remove(m_path);
    }
}

} // namespace selvarin::records
