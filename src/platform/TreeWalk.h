#pragma once

#include "FileKey.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <system_error>

namespace selvarin::platform {

// Whether a walk goes through symbolic links. The root itself is always followed: a folder given
// as a link is walked at its target, its entries named below the root as given.
enum class LinkPolicy {
    Follow, // links to folders are walked (each folder once, so link cycles end); links to files
            // are files
    Never,  // a link is an Other entry, never walked into
};

struct TreeEntry {
    QString path;          // the root as given, then the names below it
    QByteArray nativePath; // the same path as the system spells it
    PathStatus status;     // of what the name leads to under the walk's link policy
    // False when a name on the way is not valid UTF-8: path then does not lead back to the file,
    // only nativePath does.
    bool pathIsExact = true;
};

struct TreeVisitor {
    // Called for the root and for each folder reached, before it is listed; false leaves it out.
    std::function<bool(const TreeEntry& folder)> enterFolder;
    // Called for every entry below the root, folders too (before they are entered).
    std::function<void(const TreeEntry& entry)> entry;
    // A folder (the root too) that cannot be opened or listed; the walk goes on without it.
    std::function<void(const QString& folder, std::error_code error)> folderFailed;
    // Asked before each entry; true ends the walk.
    std::function<bool()> cancelled;
};

// Walks the tree below root depth first, names in byte order within each folder. Blocking and
// touching nothing of Qt's but strings: run it on a worker.
void walkTree(const QString& root, LinkPolicy links, const TreeVisitor& visitor);

// Whether a native name survives the round trip through a QString.
[[nodiscard]] bool decodesExactly(const QByteArray& nativeName);

} // namespace selvarin::platform
