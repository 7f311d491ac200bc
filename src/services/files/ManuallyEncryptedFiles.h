#pragma once

#include <QString>
#include <QStringList>

namespace selvarin::services {

// Containers the encrypt flow made during this process, in the order they were made. The
// encrypted files browser lists them beside the ones it finds in watched folders; it is kept in
// memory only, owned by the process's services and shared by every browser. Touched from the
// user-interface thread only.
class ManuallyEncryptedFiles final {
public:
    [[nodiscard]] const QStringList& paths() const { return m_paths; }
    // Appends the path unless it is already listed.
    void add(const QString& path);
    void remove(const QString& path);

private:
    QStringList m_paths;
};

} // namespace selvarin::services
