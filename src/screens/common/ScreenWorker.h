#pragma once

class QThreadPool;

namespace selvarin::screens {

// The worker on which the home screen's file reads and record changes run, one after another,
// so that the user-interface thread never waits for the disk and a reset never overlaps a read.
[[nodiscard]] QThreadPool* screenWorker();

} // namespace selvarin::screens
