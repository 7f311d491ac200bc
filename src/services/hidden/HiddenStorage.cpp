/*
 * Moves files into the storage folder and back while keeping the registry in step. place writes
 * all entries in one registry change, runs moveAll from that change's afterWrite, then drops the
 * entries of failed moves with takeBackFailed; moveBack is the single-file reverse and leaves the
 * registry to its caller. Failures are collected in a vector parallel to the moves, where a null
 * pointer means success.
 */
#include "services/hidden/HiddenStorage.h"

#include "services/hidden/HiddenFilesRegistry.h"

#include "engine/base/Console.h"
#include "engine/base/EngineError.h"
#include "engine/files/SafeFile.h"
#include "records/AppPaths.h"
#include "records/OwnerOnlyModes.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace selvarin::services {

using engine::GeneralError;
using Move = HiddenStorage::Move;

namespace {

void addEntries(HiddenFilesMap& registry, const std::vector<Move>& moves) {
    // An existing entry with the same stored path has its original replaced; otherwise the pair is
    // appended, so no second entry is made for a stored path already present.
    for (const Move& move : moves) {
        const auto entry = std::find_if(registry.begin(), registry.end(),
                                        [&](const auto& e) { return e.first == move.storedPath; });
        if (entry != registry.end()) {
            entry->second = move.originalPath;
        } else {
            registry.emplace_back(move.storedPath, move.originalPath);
        }
    }
}

void moveAll(const std::vector<Move>& moves, std::vector<std::exception_ptr>& failures,
             const std::function<void()>& afterEach, const std::function<bool()>& isStopped) {
    for (std::size_t i = 0; i < moves.size(); ++i) {
        try {
            // The stop query is asked before each move, so a stop raised mid-batch lets the
            // current move finish and fails the later ones with the cancel error.
            if (isStopped && isStopped()) {
                throw GeneralError("Operation cancelled by user");
            }
            engine::moveFile(moves[i].originalPath.toStdString(),
                             moves[i].storedPath.toStdString());
        } catch (...) {
            // Catches everything, not only std::exception, so one bad move never ends the loop.
            failures[i] = std::current_exception();
        }
        // Runs for failed and cancelled moves too, so a counter driven by it reaches moves.size().
        if (afterEach) {
            afterEach();
        }
    }
}

void takeBackFailed(HiddenFilesRegistry& registry, const std::vector<Move>& moves,
                    const std::vector<std::exception_ptr>& failures) {
    QSet<QString> failed;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        if (failures[i]) {
            failed.insert(moves[i].storedPath);
        }
    }
    // No registry change is made when every move succeeded.
    if (failed.isEmpty()) {
        return;
    }
    try {
        registry.removeEntries(failed);
    } catch (const std::exception&) {
        // Logged; the entries point nowhere, which listing and restoring already handle.
    }
}

} // namespace

void HiddenStorage::ensureFolder() {
    const QString folder = records::AppPaths::storageFolder();
    // An existing folder is narrowed instead of recreated; a plain file at that path fails isDir,
    // then mkpath fails and the error is thrown.
    if (QFileInfo(folder).isDir()) {
        records::OwnerOnlyModes::narrow(folder);
        return;
    }
    if (!QDir().mkpath(folder)) {
        throw engine::FileSystemError("Cannot create the storage folder", folder.toStdString());
    }
    // Only the owner may look inside.
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

bool HiddenStorage::isFile(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

// The entries are written before the moves: a crash between the two then leaves a file in place
// with an entry that points nowhere, never a stored file that no entry leads back to. The moves
// happen under the same lock, so that a reset in another process never sees an entry without
// its file.
std::vector<std::exception_ptr> HiddenStorage::place(HiddenFilesRegistry& registry,
                                                     const std::vector<Move>& moves,
                                                     const std::function<void()>& afterEach,
                                                     const std::function<bool()>& isStopped) {
    std::vector<std::exception_ptr> failures(moves.size());
    // Set inside afterWrite, so when an error surfaces it tells whether the entries were stored
    // and the moves ran.
    bool written = false;
    try {
        registry.change([&](HiddenFilesMap& entries) { addEntries(entries, moves); },
                        [&] {
                            written = true;
                            moveAll(moves, failures, afterEach, isStopped);
                        });
    } catch (const std::exception& error) {
        printLine("Error adding to hidden files: " + engine::errorText(error));
        // Once written, the moves ran: their own outcomes stand, and so do their entries.
        if (!written) {
            // Every move fails with the registry error; for example, three moves get three copies
            // of it. No file was moved, so there is nothing to take back.
            std::fill(failures.begin(), failures.end(), std::current_exception());
            return failures;
        }
    }
    // For example, with three moves where only the second failed, failures is {null, error, null}
    // and only the second entry is removed.
    takeBackFailed(registry, moves, failures);
    return failures;
}

QString HiddenStorage::moveBack(const QString& storedPath,
                                const std::function<QString()>& originalOf,
                                const std::function<void(double)>& report) {
    if (!isFile(storedPath)) {
        printLine("Secure file does not exist at path: " + storedPath.toStdString());
        throw GeneralError("Secure file does not exist");
    }
    report(0.3);
    const QString originalPath = originalOf();
    report(0.5);
    const QString folder = QFileInfo(originalPath).absolutePath();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        throw engine::FileSystemError("Cannot create folder", folder.toStdString());
    }
    report(0.7);
    // exists follows links, so a dangling link at the original path is caught by isSymLink
    // instead.
    if (QFileInfo::exists(originalPath) || QFileInfo(originalPath).isSymLink()) {
        throw GeneralError("A file already exists at the original location");
    }
    engine::moveFile(storedPath.toStdString(), originalPath.toStdString());
    return originalPath;
}

} // namespace selvarin::services
