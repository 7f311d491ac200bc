/*
 * Gathers the containers the browser lists and the status of each. listed reads the hidden-files
 * registry first, because its paths are filtered out of both later steps. It then keeps the
 * manually encrypted paths still on disk, loads the auto-encryption configuration, and adds the
 * containers found under each watched folder that are not already listed. The file-system steps
 * run on the screen-work pool through runOnWorker, while the registry and config reads are awaited
 * directly. statuses pairs each path with whether it is in the registry and whether its original
 * file is gone. foundUnder is a blocking search that logs its progress.
 */
#include "screens/browser/list/ContainerListing.h"

#include "screens/common/ScreenText.h"
#include "services/files/ContainerPaths.h"
#include "services/files/ContainerSearch.h"

#include "services/AppServices.h"
#include "services/WorkerCall.h"
#include "services/autoencryption/AutoEncryptionService.h"
#include "services/hidden/HiddenFilesService.h"

#include <QFileInfo>
#include <QSet>

namespace selvarin::screens::containerListing {

namespace {

using services::ProgressReport;
using services::runOnWorker;

// The registry's values are the hidden paths; its keys are not used here.
QSet<QString> hiddenOriginals(const services::HiddenFilesMap& registry) {
    QSet<QString> hidden;
    for (const auto& entry : registry) {
        hidden.insert(entry.second);
    }
    return hidden;
}

// Keeps the first occurrence of each path, in order, dropping hidden and missing ones; e.g. [a, b,
// a] with b hidden and a on disk gives [a].
QStringList existingMade(const QStringList& made, const QSet<QString>& hidden) {
    QStringList kept;
    QSet<QString> seen;
    for (const QString& path : made) {
        if (!seen.contains(path) && !hidden.contains(path) && QFileInfo::exists(path)) {
            seen.insert(path);
            kept.append(path);
        }
    }
    return kept;
}

// Entries already in listed keep their place, and found containers are appended after them in
// folder order.
QStringList withWatchedFolders(const QStringList& listed, const QStringList& folders,
                               const QSet<QString>& hidden) {
    QStringList all = listed;
    // A set beside the list: thousands of containers would make list look-ups slow.
    QSet<QString> seen(listed.cbegin(), listed.cend());
    services::ContainerSearch::Reports reports;
    reports.folderFailed = [](const QString& error) {
        console(QStringLiteral("Error scanning auto-encryption folders: ") + error);
    };
    for (const QString& folder : folders) {
        // Missing folders and plain files are skipped, and search failures inside a folder are
        // only logged.
        if (!QFileInfo(folder).isDir()) {
            continue;
        }
        for (const QString& path : services::ContainerSearch::find(folder, reports)) {
            if (!seen.contains(path) && !hidden.contains(path)) {
                seen.insert(path);
                all.append(path);
            }
        }
    }
    return all;
}

// One flag per container, in input order: true when the original path that ContainerPaths derives
// from it does not exist.
QList<bool> originalsMissing(const QStringList& containers) {
    QList<bool> missing;
    missing.reserve(containers.size());
    for (const QString& path : containers) {
        missing << !QFileInfo::exists(services::ContainerPaths::originalPath(path));
    }
    return missing;
}

} // namespace

// Exceptions from the registry read, the config load or either worker step all propagate to the
// caller.
QCoro::Task<QStringList> listed(services::AppServices& services) {
    QThreadPool* const worker = services.pools().screenWork();
    services::AutoEncryptionService& autoEncryption = services.autoEncryption();
    QCoro::Task<services::HiddenFilesMap> readRegistry = services.hiddenFiles().getHiddenFiles();
    const services::HiddenFilesMap registry = co_await std::move(readRegistry);
    const QSet<QString> hidden = hiddenOriginals(registry);

    const QStringList made = services.manuallyEncryptedFiles().paths();
    // The lambda captures made and hidden by value, so the worker never touches this coroutine's
    // locals.
    QCoro::Task<QStringList> keepExisting = runOnWorker<QStringList>(
        worker, [made, hidden](const ProgressReport&) { return existingMade(made, hidden); });
    const QStringList files = co_await std::move(keepExisting);

    QCoro::Task<void> loadConfig = autoEncryption.loadConfig();
    co_await std::move(loadConfig);
    const QStringList folders = autoEncryption.folders();
    QCoro::Task<QStringList> walkFolders =
        runOnWorker<QStringList>(worker, [files, folders, hidden](const ProgressReport&) {
            return withWatchedFolders(files, folders, hidden);
        });
    co_return co_await std::move(walkFolders);
}

// Logs the running counts of entries scanned and containers found each time the search reports,
// and logs each folder failure. The search itself is left to ContainerSearch.
QStringList foundUnder(const QString& folder) {
    services::ContainerSearch::Reports reports;
    reports.everyHundred = [](int entries, int containers) {
        console(QStringLiteral("Scanned %1 files, found %2 encrypted files so far")
                    .arg(entries)
                    .arg(containers));
    };
    reports.folderFailed = [](const QString& error) {
        console(QStringLiteral("Error during directory scan: ") + error);
    };
    return services::ContainerSearch::find(folder, reports);
}

// paths is taken by value, so the list stays alive across the suspensions below.
QCoro::Task<QList<FileStatusLine::Status>> statuses(services::AppServices& services,
                                                    QStringList paths) {
    QThreadPool* const worker = services.pools().screenWork();
    services::HiddenFilesService& hiddenFiles = services.hiddenFiles();
    // A registry that cannot be read hides nothing, as a failed check reads "not hidden".
    QSet<QString> hidden;
    try {
        QCoro::Task<services::HiddenFilesMap> readRegistry = hiddenFiles.getHiddenFiles();
        const services::HiddenFilesMap registry = co_await std::move(readRegistry);
        hidden = hiddenOriginals(registry);
    } catch (const std::exception&) {
        hidden.clear();
    }
    // Sized to paths and all false, so gone[i] is valid below even if the check throws.
    QList<bool> gone(paths.size(), false);
    try {
        QCoro::Task<QList<bool>> check = runOnWorker<QList<bool>>(
            worker, [paths](const ProgressReport&) { return originalsMissing(paths); });
        gone = co_await std::move(check);
    } catch (const std::exception&) {
        // A failed check marks every original as present.
        gone.fill(false);
    }
    QList<FileStatusLine::Status> statuses;
    statuses.reserve(paths.size());
    // Index i of the result matches index i of paths.
    for (qsizetype i = 0; i < paths.size(); ++i) {
        statuses << FileStatusLine::Status{hidden.contains(paths[i]), gone[i]};
    }
    co_return statuses;
}

} // namespace selvarin::screens::containerListing
