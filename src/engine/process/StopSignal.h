#pragma once

#include <cstdint>

namespace selvarin::engine {

// The requests to stop (SIGINT and SIGTERM) taken as events instead of ending the process.

// Keeps the stop requests from ending the process or interrupting a thread: called first in
// main, before any thread starts, so that every thread inherits it.
void blockStopSignals();

// A descriptor that becomes readable when a stop request arrives; closed when this object dies.
// Fails with std::runtime_error when the system gives none.
class StopSignalDescriptor final {
public:
    StopSignalDescriptor();
    ~StopSignalDescriptor();
    StopSignalDescriptor(const StopSignalDescriptor&) = delete;
    StopSignalDescriptor& operator=(const StopSignalDescriptor&) = delete;

    [[nodiscard]] std::intptr_t descriptor() const noexcept { return m_fd; }

private:
    std::intptr_t m_fd;
};

} // namespace selvarin::engine
