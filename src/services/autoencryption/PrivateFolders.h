#pragma once

#include <QString>
#include <QStringList>

namespace selvarin::services {

// The program's own folders, whose files are never taken by folder watching even inside a watched
// folder: the private storage of hidden files and the temporary folders that hold decrypted files
// for viewing and opening.
class PrivateFolders final {
public:
    PrivateFolders();

    [[nodiscard]] bool holds(const QString& path) const;

private:
    [[nodiscard]] bool holdsAsNamed(const QString& path) const;

    QStringList m_folders;        // whole folders, as given and as resolved
    QStringList m_temporaryRoots; // folders whose program-made subfolders are private
};

} // namespace selvarin::services
