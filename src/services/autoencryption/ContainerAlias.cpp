#include "services/autoencryption/ContainerAlias.h"

#include "engine/base/EngineError.h"
#include "engine/files/FileLinks.h"
#include "engine/format/AdvancedEncryptionService.h"

namespace selvarin::services {

namespace {

constexpr int mostCandidates = 1000;

// Of the name itself; a name whose status cannot be read counts as free, and link() decides.
std::optional<engine::FileIdentity> identityOf(const std::string& path) noexcept {
    try {
        return engine::FileIdentity::ofPath(path);
    } catch (const std::exception&) {
        return std::nullopt;
    }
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
        if (identityOf(name + suffix)) {
            continue;
        }
        // link() never replaces: a name taken meanwhile only moves on to the next one.
        if (engine::addHardLink(path, name, "Cannot make a name for the new encrypted version")) {
            m_path = name;
            m_identity = identityOf(name);
            return;
        }
    }
    throw engine::FileSystemError("No free name for the new encrypted version", path);
}

ContainerAlias::~ContainerAlias() {
    // Only while the name still stands for the same file: another one put there is not ours.
    const std::optional<engine::FileIdentity> now = identityOf(m_path);
    if (now && m_identity && now->sameObject(*m_identity)) {
        engine::removeName(m_path);
    }
}

} // namespace selvarin::services
