/*
 * Builds one set holding SIGINT and SIGTERM, used both to block those signals and to read them
 * from a signalfd.
 */
#include "engine/process/StopSignal.h"

#include <csignal>
#include <stdexcept>
#include <sys/signalfd.h>
#include <unistd.h>

namespace selvarin::engine {

namespace {

sigset_t stopSignalSet() {
    sigset_t stopSet;
    sigemptyset(&stopSet);
    sigaddset(&stopSet, SIGINT);
    sigaddset(&stopSet, SIGTERM);
    return stopSet;
}

} // namespace

void blockStopSignals() {
    const sigset_t stopSet = stopSignalSet();
    ::pthread_sigmask(SIG_BLOCK, &stopSet, nullptr);
}

StopSignalDescriptor::StopSignalDescriptor() {
    const sigset_t stopSet = stopSignalSet();
    // signalfd only reports signals that are blocked, so blockStopSignals must run first.
    // Close-on-exec keeps the descriptor out of spawned children, and non-blocking keeps a read
    // from waiting when nothing is pending.
    m_fd = ::signalfd(-1, &stopSet, SFD_CLOEXEC | SFD_NONBLOCK);
    if (m_fd < 0) {
        throw std::runtime_error("cannot wait for stopSet");
    }
}

StopSignalDescriptor::~StopSignalDescriptor() {
    ::close(static_cast<int>(m_fd));
}

} // namespace selvarin::engine
