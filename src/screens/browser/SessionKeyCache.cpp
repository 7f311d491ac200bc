/*
 * Looks up and clears the in-memory map from container path to key, along with the last key that
 * opened a file.
 */
#include "screens/browser/SessionKeyCache.h"

namespace selvarin::screens {

// A path with no entry gives nullopt, which stays distinct from a kept empty key.
std::optional<QString> SessionKeyCache::keyFor(const QString& path) const {
    const auto found = m_keys.constFind(path);
    if (found == m_keys.cend()) {
        return std::nullopt;
    }
    return *found;
}

void SessionKeyCache::clear() {
    m_keys.clear();
    m_lastUsed.reset();
}

} // namespace selvarin::screens
