#pragma once

class QThreadPool;

namespace selvarin::services {

// The one worker thread of this process that reads, changes and writes stored records (the
// hidden-files registry, the auto-encryption configuration and log, the login history, the
// reset of application data). Its jobs run one at a time in the order they were queued, so no
// two changes of this process ever interleave; the preferences lock keeps other processes out.
[[nodiscard]] QThreadPool* recordsWorker();

} // namespace selvarin::services
