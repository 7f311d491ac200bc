#pragma once

#include "CommandLine.h"

#include <string>

namespace selvarin::cli {

// Each gives the process exit status: 0 success, 1 an operation failed.
// Encrypts or decrypts every file, --jobs of them at a time on threads of their own.
[[nodiscard]] int runFileJobs(const Invocation& invocation, const std::string& password);
// Rewrites each container as the current format version under the new password.
[[nodiscard]] int runRekey(const Invocation& invocation, const std::string& oldPassword,
                           const std::string& newPassword);
[[nodiscard]] int runVerify(const Invocation& invocation);
[[nodiscard]] int runInfo(const Invocation& invocation);

} // namespace selvarin::cli
