#pragma once

class QThreadPool;

namespace selvarin::screens {

// Threads for the flows' blocking steps (checks of picked files, key checks, deletions), so
// that none of them runs on the user-interface thread.
[[nodiscard]] QThreadPool& flowWorkers();

} // namespace selvarin::screens
