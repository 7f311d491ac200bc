#pragma once

#include "CommandLine.h"

#include <QCoroTask>

namespace selvarin::cli {

// Each gives the process exit status: 0 success, 1 an operation failed.
// Encrypts or decrypts every file on worker threads; needs a running Qt event loop.
[[nodiscard]] QCoro::Task<int> runFileJobs(Invocation invocation, std::string password);
[[nodiscard]] int runVerify(const Invocation& invocation);
[[nodiscard]] int runInfo(const Invocation& invocation);

} // namespace selvarin::cli
