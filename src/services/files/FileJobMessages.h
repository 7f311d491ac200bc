#pragma once

#include "engine/files/FileIdentity.h"
#include "engine/files/SafeFile.h"
#include "services/ProgressRelay.h"
#include "services/files/JobKind.h"

#include <QString>

#include <atomic>
#include <memory>

namespace selvarin::services::detail {

// Sent once to a new worker: everything it may know.
struct IsolateMessage {
    JobKind kind = JobKind::Encrypt;
    // Carries the job's progress to its owner, whose side also decides there whether to stop.
    std::shared_ptr<ProgressRelay> progress;
    QString filePath;
    QString password;
    // Raised by the owner when the job is cancelled; the worker stops at its next chunk.
    std::shared_ptr<const std::atomic<bool>> stopRequested;
    // What the job does when its output's name is already taken.
    engine::ExistingOutput existing = engine::ExistingOutput::Replace;
};

struct IsolateProgressMessage {
    double progress = 0.0;
};

// The worker's last word, exactly once.
struct IsolateResultMessage {
    bool success = false;
    QString outputPath;
    engine::FileIdentity input; // the input as it was read, on success
    QString error;              // the text form of the engine's error
};

} // namespace selvarin::services::detail
