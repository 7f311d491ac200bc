#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace selvarin::testing {

// A program started without a shell, so the test holds its real process id and can kill it at a
// moment of its choosing. It runs in a session of its own (no terminal to prompt on), with
// standard input from /dev/null and both outputs appended to logPath.
class ChildProcess final {
public:
    using Environment = std::vector<std::pair<std::string, std::string>>;

    // The environment is this process's, with the given variables set on top.
    ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                 const Environment& environment, const std::string& logPath);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Kills it with SIGKILL unless it has ended; true when the kill ended it (false when it had
    // already exited on its own).
    bool kill();
    // Waits for the end; the exit status, or -1 when a signal ended it.
    int wait();

private:
    pid_t m_pid = -1;
    int m_status = 0;
    bool m_reaped = false;
};

// Runs a program to its end; the exit status and how long it took.
struct TimedRun {
    int status = -1;
    std::chrono::steady_clock::duration elapsed{};
};
TimedRun runToEnd(const std::string& program, const std::vector<std::string>& arguments,
                  const ChildProcess::Environment& environment, const std::string& logPath);

} // namespace selvarin::testing
