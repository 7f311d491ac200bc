#pragma once

#include "CommandLine.h"

#include <QCoroTask>

namespace selvarin::services {
class HiddenFilesService;
}

namespace selvarin::cli {

// hide, restore and hidden, through the same service, store and registry as the application.
// Each gives the process exit status; they need a running Qt event loop.
[[nodiscard]] QCoro::Task<int> runHide(services::HiddenFilesService& service,
                                       Invocation invocation);
[[nodiscard]] QCoro::Task<int> runRestore(services::HiddenFilesService& service,
                                          Invocation invocation);
[[nodiscard]] QCoro::Task<int> runHidden(services::HiddenFilesService& service);

} // namespace selvarin::cli
