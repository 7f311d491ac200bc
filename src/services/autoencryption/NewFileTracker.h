#pragma once

#include "platform/FileKey.h"

#include <QSet>

namespace selvarin::services {

// Tells the files that came into a watched tree after watching started from those that were
// there before, by what they are rather than what they are called: a file renamed, touched or
// edited in place stays old; a new file renamed over an old one is new. Each new file is taken
// once per run.
class NewFileTracker final {
public:
    void addPresent(const QSet<platform::FileKey>& present) { m_present.unite(present); }
    void clear() {
        m_present.clear();
        m_taken.clear();
    }

    [[nodiscard]] bool isNew(const platform::FileKey& key) const {
        return !m_present.contains(key) && !m_taken.contains(key);
    }
    [[nodiscard]] bool wasTaken(const platform::FileKey& key) const {
        return m_taken.contains(key);
    }
    void markTaken(const platform::FileKey& key) { m_taken.insert(key); }
    // The file is gone (its original deleted, or to be looked at again): its inode number may
    // stand for another file later.
    void forget(const platform::FileKey& key) { m_taken.remove(key); }

private:
    QSet<platform::FileKey> m_present;
    QSet<platform::FileKey> m_taken;
};

} // namespace selvarin::services
