/*
 * Lists every regular file under a folder, walking subfolders recursively and following links.
 * Each folder is resolved to its canonical path first. A set of visited folders then stops link
 * loops, and the excluded folder is skipped wherever it is reached from. Entries are sorted so the
 * listing has a stable order. A missing start folder or an unreadable folder throws
 * FileSystemError.
 */
#include "screens/hidden/FolderTree.h"

#include "engine/EngineError.h"

#include <QSet>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

namespace selvarin::screens {

namespace fs = std::filesystem;

namespace {

fs::path toPath(const QString& text) {
    // Converts through UTF-16, so names outside ASCII keep their characters.
    return fs::path(text.toStdU16String());
}

QString toText(const fs::path& path) {
    return QString::fromStdU16String(path.u16string());
}

// Empty when the path cannot be resolved.
QString canonicalOf(const fs::path& path) {
    std::error_code error;
    const fs::path canonical = fs::canonical(path, error);
    return error ? QString() : toText(canonical);
}

bool isInside(const QString& canonical, const QString& folder) {
    // The trailing slash keeps /a/bc from counting as inside /a/b. An empty folder has nothing
    // inside it.
    return !folder.isEmpty() &&
           (canonical == folder || canonical.startsWith(folder + QLatin1Char('/')));
}

void collect(const fs::path& folder, const QString& excluded, QSet<QString>& visited,
             QStringList& files) {
    const QString canonical = canonicalOf(folder);
    // A folder already visited under its canonical path is skipped, so a link back up the tree
    // cannot recurse forever.
    if (canonical.isEmpty() || visited.contains(canonical) || isInside(canonical, excluded)) {
        return;
    }
    visited.insert(canonical);
    std::error_code error;
    fs::directory_iterator entries(folder, error);
    std::vector<fs::path> names;
    // increment(error) reports a failure instead of throwing, and the loop ends at the first one.
    for (; !error && entries != fs::directory_iterator(); entries.increment(error)) {
        names.push_back(entries->path());
    }
    if (error) {
        throw engine::FileSystemError("Cannot list folder: " + error.message(),
                                      toText(folder).toStdString());
    }
    // Sorting by path gives the same tree the same listing order.
    std::sort(names.begin(), names.end());
    for (const fs::path& name : names) {
        std::error_code statusError;
        const fs::file_status status = fs::status(name, statusError); // follows links
        if (statusError) {
            continue; // a link that leads nowhere
        }
        if (fs::is_directory(status)) {
            collect(name, excluded, visited, files);
        } else if (fs::is_regular_file(status)) {
            files.push_back(toText(name));
        }
    }
}

} // namespace

QStringList FolderTree::filesUnder(const QString& folder, const QString& excluded) {
    // An unresolvable start folder is an error, unlike an unresolvable subfolder, which collect
    // skips quietly.
    if (canonicalOf(toPath(folder)).isEmpty()) {
        throw engine::FileSystemError("Folder does not exist", folder.toStdString());
    }
    QStringList files;
    QSet<QString> visited;
    const QString excludedCanonical =
        excluded.isEmpty() ? QString() : canonicalOf(toPath(excluded));
    // excludedCanonical is empty when excluded is empty, and isInside then excludes nothing.
    collect(toPath(folder), excludedCanonical, visited, files);
    return files;
}

} // namespace selvarin::screens
