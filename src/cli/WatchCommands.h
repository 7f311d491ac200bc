#pragma once

#include "CommandLine.h"

#include <QCoroTask>

namespace selvarin::services {
class AutoEncryptionService;
}

namespace selvarin::cli {

// watch add|remove|list|option|start|stop|run|log over the application's own auto-encryption
// configuration and log. Gives the process exit status; needs a running Qt event loop.
[[nodiscard]] QCoro::Task<int> runWatch(services::AutoEncryptionService& service,
                                        Invocation invocation);

// The signals that end `watch run`; blocked before any thread starts so that only the watch
// loop receives them.
void blockStopSignals();

} // namespace selvarin::cli
