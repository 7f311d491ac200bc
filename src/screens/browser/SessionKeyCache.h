#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace selvarin::screens {

// The keys typed during one visit of the encrypted files browser: the key of each container it
// opened or tried, and the last key that opened a file, offered again for the next one. Kept in
// memory only; a key that failed is forgotten.
class SessionKeyCache final {
public:
    [[nodiscard]] int count() const { return static_cast<int>(m_keys.size()); }
    [[nodiscard]] bool contains(const QString& path) const { return m_keys.contains(path); }
    [[nodiscard]] std::optional<QString> keyFor(const QString& path) const;
    [[nodiscard]] const std::optional<QString>& lastUsed() const { return m_lastUsed; }

    void keep(const QString& path, const QString& key) { m_keys.insert(path, key); }
    // True when a key of path was kept.
    bool forget(const QString& path) { return m_keys.remove(path) > 0; }
    // Only a key that opened a file is offered again.
    void setLastUsed(const QString& key) { m_lastUsed = key; }
    // Every key goes, the last one that opened a file too.
    void clear();

private:
    QHash<QString, QString> m_keys;
    std::optional<QString> m_lastUsed;
};

} // namespace selvarin::screens
