/*
 * Walks the tree through platform::walkTree, collecting regular files and pruning any folder whose
 * canonical path lies inside the excluded folder. The first folder that cannot be listed ends the
 * walk, and its error is thrown once the walk returns.
 */
#include "services/hidden/FolderTree.h"

#include "engine/base/EngineError.h"
#include "platform/TreeWalk.h"

#include <QFileInfo>

#include <optional>

namespace selvarin::services {

namespace {

// An empty folder means nothing is excluded. The '/' keeps "/a/bc" from counting as inside "/a/b".
bool isInside(const QString& canonical, const QString& folder) {
    return !folder.isEmpty() &&
           (canonical == folder || canonical.startsWith(folder + QLatin1Char('/')));
}

} // namespace

QStringList FolderTree::filesUnder(const QString& folder, const QString& excluded) {
    // canonicalFilePath is empty for a path that does not exist.
    if (QFileInfo(folder).canonicalFilePath().isEmpty()) {
        throw engine::FileSystemError("Folder does not exist", folder.toStdString());
    }
    const QString excludedCanonical =
        excluded.isEmpty() ? QString() : QFileInfo(excluded).canonicalFilePath();
    QStringList files;
    std::optional<engine::FileSystemError> failure;
    platform::TreeVisitor visitor;
    visitor.enterFolder = [&](const platform::TreeEntry& entry) {
        return !isInside(QFileInfo(entry.path).canonicalFilePath(), excludedCanonical);
    };
    visitor.entry = [&](const platform::TreeEntry& entry) {
        if (entry.status.kind == platform::EntryKind::File) {
            files.push_back(entry.path);
        }
    };
    visitor.folderFailed = [&](const QString& path, std::error_code error) {
        // The failure is recorded here instead of being thrown. The cancelled hook then returns
        // true, which asks the walk to stop.
        failure.emplace("Cannot list folder: " + error.message(), path.toStdString());
    };
    visitor.cancelled = [&] { return failure.has_value(); };
    platform::walkTree(folder, platform::LinkPolicy::Follow, visitor);
    if (failure) {
        throw *failure;
    }
    return files;
}

} // namespace selvarin::services
