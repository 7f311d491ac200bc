/*
 * Decides whether a path lies in the program's own storage or in a program-made subfolder of its
 * temporary folder. The constructor records each folder both as given and as resolved. holds()
 * tries the path as named first, then again with its parent folder resolved, so either spelling of
 * a link matches.
 */
#include "services/autoencryption/PrivateFolders.h"

#include "records/AppPaths.h"
#include "records/PrivateTemporaryFolder.h"

#include <QDir>
#include <QFileInfo>

namespace selvarin::services {

namespace {

void addBothForms(QStringList& list, const QString& folder) {
    // An empty folder would make every absolute path count as below it, because the character
    // after zero characters is the leading '/'.
    if (folder.isEmpty()) {
        return;
    }
    list.push_back(folder);
    const QString resolved = QFileInfo(folder).canonicalFilePath();
    if (!resolved.isEmpty() && resolved != folder) {
        list.push_back(resolved);
    }
}

bool isBelow(const QString& path, const QString& folder) {
    // Strictly below: for folder /a, the path /a/b counts, but /a itself and /ab do not.
    return path.size() > folder.size() && path.startsWith(folder) &&
           path.at(folder.size()) == QLatin1Char('/');
}

} // namespace

PrivateFolders::PrivateFolders() {
    addBothForms(m_folders, records::AppPaths::storageFolder());
    addBothForms(m_temporaryRoots, records::AppPaths::temporaryFolder());
}

bool PrivateFolders::holds(const QString& path) const {
    if (holdsAsNamed(path)) {
        return true;
    }
    // Named through a link (a watched folder given as one): its folder as resolved may still be
    // one of ours.
    const QFileInfo info(path);
    const QString folder = info.dir().canonicalPath();
    return !folder.isEmpty() && holdsAsNamed(folder + QLatin1Char('/') + info.fileName());
}

bool PrivateFolders::holdsAsNamed(const QString& path) const {
    for (const QString& folder : m_folders) {
        if (isBelow(path, folder)) {
            return true;
        }
    }
    for (const QString& root : m_temporaryRoots) {
        if (!isBelow(path, root)) {
            continue;
        }
        const QString below = path.mid(root.size() + 1);
        for (const std::string_view prefix : records::PrivateTemporaryFolder::prefixes) {
            // Only entries inside a prefixed subfolder count. The remainder must start with a
            // prefix and still hold a '/', so the subfolder itself is not held.
            if (below.startsWith(
                    QLatin1String(prefix.data(), static_cast<qsizetype>(prefix.size()))) &&
                below.contains(QLatin1Char('/'))) {
                return true;
            }
        }
    }
    return false;
}

} // namespace selvarin::services
