/*
 * Opens files by spawning xdg-open on the absolute path and polling for its exit until the
 * hand-over time passes. An exit code maps to an Outcome, while a signal or a failed wait gives
 * Error. An opener still running at the deadline counts as Done, and a detached thread reaps it.
 */
#include "DefaultApplication.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Handed to posix_spawnp so that xdg-open inherits this process's environment.
extern char** environ;

namespace selvarin::platform {

namespace {

using namespace std::chrono_literals;

// The exit codes xdg-open documents.
DefaultApplication::Result fromExitCode(int code) {
    using Outcome = DefaultApplication::Outcome;
    // Code 2 maps to FileNotFound and 3 to NoApplication; 1 and 4 get their own messages, and any
    // other code is reported with its number.
    switch (code) {
    case 0:
        return {Outcome::Done, {}};
    case 2:
        return {Outcome::FileNotFound, {}};
    case 3:
        return {Outcome::NoApplication, {}};
    case 4:
        return {Outcome::Error, QStringLiteral("The action failed")};
    case 1:
        return {Outcome::Error, QStringLiteral("Error in command line syntax")};
    default:
        return {Outcome::Error, QStringLiteral("xdg-open ended with code %1").arg(code)};
    }
}

// xdg-open usually hands the file to the desktop and ends at once; without a desktop it may run
// the application itself and only end with it. Past the hand-over wait the file counts as opened.
class XdgOpen final : public DefaultApplication {
public:
    explicit XdgOpen(std::chrono::milliseconds handOver)
        : m_handOver(handOver) {}

    Result open(const QString& path) override {
        const QFileInfo info(path);
        // Checked before spawning, so a missing or unreadable file gets its own outcome without
        // running xdg-open.
        if (!info.exists()) {
            return {Outcome::FileNotFound, {}};
        }
        if (!info.isReadable()) {
            return {Outcome::PermissionDenied, {}};
        }
        const QByteArray file = QFile::encodeName(info.absoluteFilePath());
        char program[] = "xdg-open";
        char* argv[] = {program, const_cast<char*>(file.constData()), nullptr};
        pid_t pid = 0;
        // posix_spawnp searches PATH, so ENOENT means no xdg-open was found, which is reported as
        // NoApplication.
        const int spawned = posix_spawnp(&pid, program, nullptr, nullptr, argv, environ);
        if (spawned == ENOENT) {
            return {Outcome::NoApplication, {}};
        }
        if (spawned != 0) {
            return {Outcome::Error, QString::fromLocal8Bit(std::strerror(spawned))};
        }
        const auto deadline = std::chrono::steady_clock::now() + m_handOver;
        // Polls every 20 ms with WNOHANG; a 500 ms hand-over gives about 25 checks before the
        // opener counts as having handed the file over.
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            const pid_t ended = waitpid(pid, &status, WNOHANG);
            if (ended == pid) {
                if (WIFEXITED(status)) {
                    return fromExitCode(WEXITSTATUS(status));
                }
                return {Outcome::Error, QStringLiteral("xdg-open was ended by signal %1")
                                            .arg(WIFSIGNALED(status) ? WTERMSIG(status) : 0)};
            }
            // An interrupted wait is retried on the next round; any other wait failure ends the
            // call with the system's message.
            if (ended < 0 && errno != EINTR) {
                return {Outcome::Error, QString::fromLocal8Bit(std::strerror(errno))};
            }
            std::this_thread::sleep_for(20ms);
        }
        // Still running the application: leave it running and collect it when it ends.
        std::thread([pid] {
            int status = 0;
            // Blocks until the child ends so it is reaped and does not remain a zombie, retrying
            // when a signal interrupts the wait.
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
        return {Outcome::Done, {}};
    }

private:
    std::chrono::milliseconds m_handOver;
};

} // namespace

// Each call makes a new opener holding the given hand-over time.
std::shared_ptr<DefaultApplication> DefaultApplication::system(std::chrono::milliseconds handOver) {
    return std::make_shared<XdgOpen>(handOver);
}

} // namespace selvarin::platform
