#include "services/autoencryption/ContainerAlias.h"

#include "engine/base/EngineError.h"
#include "engine/format/AdvancedEncryptionService.h"

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace selvarin::services {

namespace {

constexpr int mostCandidates = 1000;

bool exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

} // namespace

std::string ContainerAlias::candidate(const std::string& path, int k) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = path.rfind('.');
    // A leading dot starts a hidden name, not an extension.
    if (dot == std::string::npos || dot <= nameStart) {
        dot = path.size();
    }
    return path.substr(0, dot) + " (" + std::to_string(k) + ")" + path.substr(dot);
}

ContainerAlias::ContainerAlias(const std::string& path) {
    const std::string suffix(engine::AdvancedEncryptionService::encryptedSuffix);
    for (int k = 2; k < mostCandidates + 2; ++k) {
        const std::string name = candidate(path, k);
        if (exists(name + suffix)) {
            continue;
        }
        // link() never replaces: a name taken meanwhile only moves on to the next one.
        if (::link(path.c_str(), name.c_str()) == 0) {
            m_path = name;
            struct stat info {};
            if (::lstat(name.c_str(), &info) == 0) {
                m_device = info.st_dev;
                m_inode = info.st_ino;
            }
            return;
        }
        if (errno != EEXIST) {
            throw engine::systemError("Cannot make a name for the new encrypted version", errno,
                                      path);
        }
    }
    throw engine::FileSystemError("No free name for the new encrypted version", path);
}

ContainerAlias::~ContainerAlias() {
    // Only while the name still stands for the same file: another one put there is not ours.
    struct stat info {};
    if (::lstat(m_path.c_str(), &info) == 0 && info.st_dev == m_device && info.st_ino == m_inode) {
        ::unlink(m_path.c_str());
    }
}

} // namespace selvarin::services
