#include "PrivateTemporaryFolder.h"

#include "AppPaths.h"

#include "engine/EngineError.h"

#include <QFile>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace selvarin::records {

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

PrivateTemporaryFolder::~PrivateTemporaryFolder() {
    if (!m_kept) {
        remove(m_path);
    }
}

bool PrivateTemporaryFolder::remove(const QString& folder) {
    std::error_code error;
    std::filesystem::remove_all(QFile::encodeName(folder).toStdString(), error);
    return !error;
}

} // namespace selvarin::records
