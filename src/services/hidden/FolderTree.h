#pragma once

#include <QString>
#include <QStringList>

namespace selvarin::services {

// Blocking walks of a folder tree: call them on a worker.
class FolderTree final {
public:
    FolderTree() = delete;

    // Every file under folder at any depth, in name order within each folder, following links
    // to folders but never around a loop, and nothing inside excluded (a folder, or empty for
    // none). A folder that cannot be listed fails with a file-system error.
    [[nodiscard]] static QStringList filesUnder(const QString& folder,
                                                const QString& excluded = {});
};

} // namespace selvarin::services
