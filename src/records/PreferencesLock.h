#pragma once

#include "engine/files/FileLock.h"

#include <QString>

#include <chrono>

namespace selvarin::records {

// The lock that keeps every process of the user from changing the preferences while another
// one reads or changes them: a lock file of its own beside the preferences file (never
// QSettings' own "*.lock", on which Qt waits without a time limit). The system drops it when its
// holder dies, so a killed process never leaves it held. Waiting is bounded: after the wait the
// constructor fails with a FileSystemError that names the lock file.
class PreferencesLock final {
public:
    using Mode = engine::FileLock::Mode;

    PreferencesLock(const QString& lockPath, Mode mode, std::chrono::milliseconds wait);

private:
    engine::FileLock m_lock;
};

} // namespace selvarin::records
