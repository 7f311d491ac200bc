#include "engine/process/StopSignal.h"

#include <stdexcept>

namespace selvarin::engine {

// A console's Ctrl+C reaches a Windows process through a handler routine, not a descriptor;
// waiting for it is not yet on Windows.

void blockStopSignals() {}

StopSignalDescriptor::StopSignalDescriptor()
    : m_fd(-1) {
    throw std::runtime_error("waiting for a stop request is not yet on Windows");
}

StopSignalDescriptor::~StopSignalDescriptor() = default;

} // namespace selvarin::engine
