#include "FolderWatcher.h"

#include <QSocketNotifier>

namespace selvarin::platform {

// What each system's watcher shares; start() and stop() are the system's own.
FolderWatcher::FolderWatcher(QString root, QThreadPool& walks, QObject* parent)
    : QObject(parent)
    , m_root(std::move(root))
    , m_walks(walks) {}

FolderWatcher::~FolderWatcher() {
    stop();
}

bool FolderWatcher::rootIsFolder() const {
    // A root given as a link counts as the folder it leads to.
    const auto status = statusOf(m_root, true);
    return status && status->kind == EntryKind::Folder;
}

} // namespace selvarin::platform
