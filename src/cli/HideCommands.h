#pragma once

#include "CommandLine.h"

#include <QCoroTask>

namespace selvarin::cli {

// hide, restore and hidden, through the same service, store and registry as the application.
// Each gives the process exit status; they need a running Qt event loop.
[[nodiscard]] QCoro::Task<int> runHide(Invocation invocation);
[[nodiscard]] QCoro::Task<int> runRestore(Invocation invocation);
[[nodiscard]] QCoro::Task<int> runHidden();

} // namespace selvarin::cli
