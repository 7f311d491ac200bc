#pragma once

#include "engine/files/FileIdentity.h"

#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace selvarin::services {

// Of the name itself, never of a link's target; nullopt when nothing is there or it is unreadable.
[[nodiscard]] std::optional<engine::FileIdentity> identityOf(const QString& path);

// A regular file (not a link, a folder or a device) is at path.
[[nodiscard]] bool isFile(const QString& path);

struct WatchedFileOutcome {
    QString containerPath;
    bool originalDeleted = false;
    bool changedMeanwhile = false;
    bool busy = false; // another operation holds the file's working file
};

// What the encryption of one watched file needs, copied so that it outlives its caller.
struct WatchedFile {
    QString path;
    QString key;
    bool deleteOriginal = false;
    std::shared_ptr<std::atomic<bool>> stopping; // the run of watching ended
    engine::FileIdentity before;                 // when the file was taken
    bool containerExists = false; // its container name is taken: encrypt to the next free name
};

// Blocking, on a worker: the encryption of one file, its check that nothing changed meanwhile,
// and the removal of its original. Errors of the encryption throw.
[[nodiscard]] WatchedFileOutcome encryptWatchedFile(const WatchedFile& file);

} // namespace selvarin::services
