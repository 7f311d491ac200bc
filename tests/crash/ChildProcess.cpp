/*
 * Starts a program with posix_spawn and reaps it with waitpid, so a test can time it to its end or
 * kill it with SIGKILL at a chosen moment. The constructor builds argv and envp as owned string
 * vectors plus null-terminated pointer arrays, which must outlive the spawn call. kill() sends the
 * signal and then waits, so it reaps the child too. wait() retries through EINTR and keeps the
 * status in m_status, so a second call returns at once. runToEnd wraps one child in a steady-clock
 * measure.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace selvarin::testing {

namespace {

// Keeps each NAME=value of environ whose name no override uses, then appends the overrides, so a
// name is replaced rather than doubled: environ HOME=/a with override {HOME, /b} gives HOME=/b. An
// entry without '=' is compared whole.
std::vector<std::string> mergedEnvironment(const ChildProcess::Environment& overrides) {
    std::vector<std::string> merged;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string text(*entry);
        const std::string name = text.substr(0, text.find('='));
        bool overridden = false;
        for (const auto& [key, value] : overrides) {
            overridden = overridden || key == name;
        }
        if (!overridden) {
            merged.push_back(text);
        }
    }
    for (const auto& [key, value] : overrides) {
        merged.push_back(key + "=" + value);
    }
    return merged;
}

// The pointers point into the strings' own buffers, so texts must stay alive and unresized until
// the spawn returns; the trailing nullptr ends the array as exec expects.
std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (std::string& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

} // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const Environment& environment, const std::string& logPath) {
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    std::vector<std::string> envp = mergedEnvironment(environment);
    std::vector<char*> argPointers = pointersTo(argv);
    std::vector<char*> envPointers = pointersTo(envp);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logPath.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Must follow the open of STDOUT_FILENO: stderr becomes a duplicate of the log descriptor, so
    // both outputs share one append offset.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    posix_spawnattr_init(&attributes);
    // A new session leaves the child without a controlling terminal.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    // posix_spawn reports failure through its return value, not errno; actions and attributes are
    // destroyed before the throw.
    const int error = ::posix_spawn(&m_pid, program.c_str(), &actions, &attributes,
                                    argPointers.data(), envPointers.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) {
        throw std::runtime_error("cannot start " + program + ": " + std::strerror(error));
    }
}

// Kills and reaps a still running child, so none outlives its object or stays a zombie.
ChildProcess::~ChildProcess() {
    kill();
}

bool ChildProcess::kill() {
    if (m_reaped) {
        return false;
    }
    // A child that has exited but is not reaped yet still takes the signal without effect, so
    // only the way it ended tells whether the kill did it.
    ::kill(m_pid, SIGKILL);
    // Reaps the child whether the signal ended it or it had already exited.
    wait();
    return WIFSIGNALED(m_status) && WTERMSIG(m_status) == SIGKILL;
}

int ChildProcess::wait() {
    while (!m_reaped) {
        // An interrupted waitpid is retried; any other error throws and leaves m_reaped false.
        if (::waitpid(m_pid, &m_status, 0) == m_pid) {
            m_reaped = true;
        } else if (errno != EINTR) {
            throw std::runtime_error(std::string("waitpid failed: ") + std::strerror(errno));
        }
    }
    return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
}

TimedRun runToEnd(const std::string& program, const std::vector<std::string>& arguments,
                  const ChildProcess::Environment& environment, const std::string& logPath) {
    // The measure starts before the spawn, so elapsed includes starting the process.
    const auto start = std::chrono::steady_clock::now();
    ChildProcess child(program, arguments, environment, logPath);
    TimedRun run;
    run.status = child.wait();
    run.elapsed = std::chrono::steady_clock::now() - start;
    return run;
}

} // namespace selvarin::testing
