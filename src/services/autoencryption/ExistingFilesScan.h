#pragma once

#include "platform/FileKey.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace selvarin::services {

// The files already in a watched folder when watching starts, for the scan that encrypts them.
struct ExistingFiles {
    std::vector<std::pair<QString, platform::FileKey>> files;
    QStringList failures; // log entries of the folders that could not be read
};

// Blocking, on a worker: the regular files at any depth under folder, named exactly. Links
// inside the tree are never followed: a link may lead out of the folder the user chose to
// protect. Ends early, with what it found, once stopping is set.
[[nodiscard]] ExistingFiles listExistingFiles(const QString& folder,
                                              const std::shared_ptr<std::atomic<bool>>& stopping);

} // namespace selvarin::services
