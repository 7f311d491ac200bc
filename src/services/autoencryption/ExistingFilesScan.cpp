/*
 * Walks the folder's tree and returns its regular files, each with its file key, plus one message
 * per folder that failed to be read; the shared stopping flag of the watching run is passed to the
 * walk as its cancel check.
 */
#include "services/autoencryption/ExistingFilesScan.h"

#include "platform/TreeWalk.h"

namespace selvarin::services {

ExistingFiles listExistingFiles(const QString& folder,
                                const std::shared_ptr<std::atomic<bool>>& stopping) {
    ExistingFiles found;
    platform::TreeVisitor visitor;
    visitor.cancelled = [&] { return stopping->load(); };
    visitor.entry = [&](const platform::TreeEntry& entry) {
        // Links and entries whose path is not exact are left out of the listing.
        if (entry.status.kind == platform::EntryKind::File && !entry.status.isLink &&
            entry.pathIsExact) {
            found.files.emplace_back(entry.path, entry.status.key);
        }
    };
    visitor.folderFailed = [&](const QString& path, std::error_code error) {
        found.failures.push_back(QStringLiteral("Error scanning folder %1: %2")
                                     .arg(path, QString::fromStdString(error.message())));
    };
    platform::walkTree(folder, platform::LinkPolicy::Never, visitor);
    return found;
}

} // namespace selvarin::services
