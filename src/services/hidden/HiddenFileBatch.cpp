/*
 * Hides and shows files in bulk, turning every error into a per-file outcome instead of throwing.
 * hide checks each path, plans a move into the storage folder under a name built from one shared
 * timestamp, and hands all planned moves to HiddenStorage::place together. show moves each stored
 * file back one at a time, then removes all restored entries from the registry in a single call.
 * Both report a running count of finished files and keep outcomes in input order.
 */
#include "services/hidden/HiddenFileBatch.h"

#include "services/ConsoleName.h"
#include "services/hidden/HiddenFilesRegistry.h"
#include "services/hidden/HiddenStorage.h"

#include "engine/base/Console.h"
#include "engine/base/EngineError.h"
#include "records/AppPaths.h"

#include <QDateTime>
#include <QSet>

namespace selvarin::services {

using engine::GeneralError;

namespace {

// Rethrowing is how the message of a stored exception is read. Exceptions not derived from
// std::exception become "Unknown error".
std::string textOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return engine::errorText(error);
    } catch (...) {
        return "Unknown error";
    }
}

} // namespace

// Empty for a success.
std::string HiddenFileOutcome::failureText() const {
    return failure ? textOf(failure) : std::string();
}

std::vector<HiddenFileOutcome>
HiddenFileBatch::hide(HiddenFilesRegistry& registry, const QStringList& originalPaths,
                      const std::function<void(double)>& report,
                      const HiddenFilesService::StopQuery& isStopped) {
    std::vector<HiddenFileOutcome> outcomes;
    outcomes.reserve(static_cast<std::size_t>(originalPaths.size()));
    qsizetype done = 0;
    // Called only for an index whose outcome has already been pushed, so the index is always in
    // range.
    const auto finishOne = [&](std::size_t index, std::exception_ptr failure) {
        outcomes[index].failure = failure;
        if (failure) {
            printLine("Error hiding file: " + textOf(failure));
        } else {
            printLine("File hidden successfully: " + consoleName(outcomes[index].path));
        }
    };
    std::exception_ptr storageFailure;
    // A failure to prepare the storage folder is kept instead of thrown, and becomes the outcome
    // of every file that would have been moved.
    try {
        HiddenStorage::ensureFolder();
    } catch (...) {
        storageFailure = std::current_exception();
    }
    const QString folder = records::AppPaths::storageFolder() + QLatin1Char('/');
    // One timestamp for the whole batch, passed to storedNameFor with each path.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    std::vector<HiddenStorage::Move> moves;
    std::vector<std::size_t> movedIndex;
    QSet<QString> planned;
    for (const QString& path : originalPaths) {
        // Pushed before any check, so the outcome's index matches the path's position in the
        // input.
        outcomes.push_back(HiddenFileOutcome{path, {}});
        const std::size_t index = outcomes.size() - 1;
        // A path given twice is moved once; the second finds nothing left to hide.
        if (!HiddenStorage::isFile(path) || planned.contains(path)) {
            finishOne(index, std::make_exception_ptr(GeneralError("File does not exist")));
            // report gets the count of files finished so far, not a fraction; the third file to
            // finish reports 3.0.
            report(static_cast<double>(++done));
        } else if (storageFailure) {
            finishOne(index, storageFailure);
            report(static_cast<double>(++done));
        } else {
            planned.insert(path);
            moves.push_back({folder + HiddenFilesService::storedNameFor(path, now), path});
            movedIndex.push_back(index);
        }
    }
    // Nothing to move, so every outcome is already final.
    if (moves.empty()) {
        return outcomes;
    }
    // failures is read as one slot per move, in the order of moves, and movedIndex maps each slot
    // back to its position in the input.
    const std::vector<std::exception_ptr> failures = HiddenStorage::place(
        registry, moves, [&] { report(static_cast<double>(++done)); }, isStopped);
    for (std::size_t i = 0; i < moves.size(); ++i) {
        finishOne(movedIndex[i], failures[i]);
    }
    return outcomes;
}

std::vector<HiddenFileOutcome>
HiddenFileBatch::show(HiddenFilesRegistry& registry, const QStringList& storedPaths,
                      const std::function<void(double)>& report,
                      const HiddenFilesService::StopQuery& isStopped) {
    std::vector<HiddenFileOutcome> outcomes;
    HiddenFilesMap entries;
    // A registry read failure is kept and rethrown only when a file needs its original path, so
    // each file fails on its own.
    std::exception_ptr readFailure;
    try {
        entries = registry.read();
    } catch (...) {
        readFailure = std::current_exception();
    }
    const auto originalOf = [&](const QString& storedPath) {
        if (readFailure) {
            std::rethrow_exception(readFailure);
        }
        return HiddenFilesRegistry::originalIn(entries, storedPath);
    };
    QSet<QString> restored;
    std::vector<std::size_t> restoredIndex;
    qsizetype done = 0;
    for (const QString& storedPath : storedPaths) {
        outcomes.push_back(HiddenFileOutcome{storedPath, {}});
        try {
            // Checked before each file. Every file after a stop still gets its own cancelled
            // outcome and its own report.
            if (isStopped && isStopped()) {
                throw GeneralError("Operation cancelled by user");
            }
            const QString originalPath = HiddenStorage::moveBack(
                storedPath, [&] { return originalOf(storedPath); }, [](double) {});
            restored.insert(storedPath);
            restoredIndex.push_back(outcomes.size() - 1);
            printLine("File successfully restored to: " + originalPath.toStdString());
        } catch (...) {
            outcomes.back().failure = std::current_exception();
            printLine("Error showing file: " + textOf(outcomes.back().failure));
        }
        // Reported for failures as well as successes, so the count reaches the number of paths.
        report(static_cast<double>(++done));
    }
    if (!restored.isEmpty()) {
        try {
            // Only entries for files that actually came back are removed, all in one call.
            registry.removeEntries(restored);
        } catch (...) {
            // As for one file: the file is back, but the step that completes its restore failed.
            for (const std::size_t index : restoredIndex) {
                // Every restored file then carries this same exception as its failure, even though
                // the file is already back at its original path.
                outcomes[index].failure = std::current_exception();
            }
        }
    }
    return outcomes;
}

} // namespace selvarin::services
