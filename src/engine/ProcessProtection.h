#pragma once

namespace selvarin::engine {

// Keeps passwords and keys out of core dumps and away from other processes of the same user:
// no core file is written and the process is not dumpable, which also means that a debugger,
// perf or a read of /proc/PID by a user other than root no longer works on it. Setting the
// environment variable SELVARIN_ALLOW_DEBUGGING (to anything) skips this for debugging.
// Called once, first thing in main.
void protectProcessMemory() noexcept;

} // namespace selvarin::engine
