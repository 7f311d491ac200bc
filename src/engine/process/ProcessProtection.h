#pragma once

namespace selvarin::engine {

// Keeps passwords and keys out of core dumps and away from other processes of the same user.
// Linux: no core file is written and the process is not dumpable, which also means that a
// debugger, perf or a read of /proc/PID by a user other than root no longer works on it.
// Windows: the process object gets an access list that lets other processes of the user only
// query, wait for and end it (no memory reads, handle duplication or threads of theirs), and a
// crash calls no Windows Error Reporting, so no dump of it is written.
// Setting the environment variable SELVARIN_ALLOW_DEBUGGING (to anything) skips this for
// debugging. Called once, first thing in main.
void protectProcessMemory() noexcept;

} // namespace selvarin::engine
