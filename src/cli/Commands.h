#pragma once

#include "CommandLine.h"

namespace selvarin::cli {

// Each returns the process exit status: 0 success, 1 an operation failed.
[[nodiscard]] int runFileJobs(const Invocation& invocation);
[[nodiscard]] int runVerify(const Invocation& invocation);
[[nodiscard]] int runInfo(const Invocation& invocation);

} // namespace selvarin::cli
