/*
 * Walks a folder tree with links followed and collects the regular files that have a container
 * ending. Progress and folders that cannot be listed are reported through optional callbacks.
 */
#include "services/files/ContainerSearch.h"

#include "services/files/ContainerPaths.h"

#include "engine/base/EngineError.h"
#include "platform/TreeWalk.h"

namespace selvarin::services {

QStringList ContainerSearch::find(const QString& folder, const Reports& reports) {
    QStringList found;
    int entries = 0;
    platform::TreeVisitor visitor;
    visitor.entry = [&](const platform::TreeEntry& entry) {
        entries += 1;
        // The count includes this entry but not yet its container, so if the hundredth entry is a
        // container, the report shows one fewer than found.
        if (entries % 100 == 0 && reports.everyHundred) {
            reports.everyHundred(entries, static_cast<int>(found.size()));
        }
        if (entry.status.kind == platform::EntryKind::File &&
            ContainerPaths::hasContainerEnding(entry.path)) {
            found.push_back(entry.path);
        }
    };
    visitor.folderFailed = [&](const QString& path, std::error_code error) {
        if (reports.folderFailed) {
            // The engine's error type builds the reported text from the system message and the
            // folder's path.
            const engine::FileSystemError failure("Cannot list folder: " + error.message(),
                                                  path.toStdString());
            reports.folderFailed(QString::fromStdString(failure.text()));
        }
    };
    platform::walkTree(folder, platform::LinkPolicy::Follow, visitor);
    return found;
}

} // namespace selvarin::services
