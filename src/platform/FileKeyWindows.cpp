/*
 * Fills the shared PathStatus on Windows from fileStatusWindows. Volume serial, file index and
 * creation time become the key, and the Windows kind maps one to one onto EntryKind.
 */
#include "FileKey.h"

#include "FileStatusWindows.h"

namespace selvarin::platform {

std::optional<PathStatus> statusOf(const QByteArray& nativePath, bool follow) {
    const auto found = fileStatusWindows(nativePath.toStdString(), follow);
    if (!found) {
        return std::nullopt;
    }
    PathStatus status;
    status.key = {found->volume, found->index, found->createdNs};
    status.kind = found->kind == FileStatusWindows::Kind::Folder ? EntryKind::Folder
                  : found->kind == FileStatusWindows::Kind::File ? EntryKind::File
                                                                 : EntryKind::Other;
    status.isLink = found->isLink;
    return status;
}

std::optional<PathStatus> statusOf(const QString& path, bool follow) {
    // A QString path goes over as UTF-8, the encoding fileStatusWindows takes.
    return statusOf(path.toUtf8(), follow);
}

} // namespace selvarin::platform
