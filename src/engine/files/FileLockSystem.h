#pragma once

#include "engine/files/FileLock.h"

#include <cstdint>
#include <string>

// The steps of FileLock that each system does its own way; the bounded wait is shared.
namespace selvarin::engine::detail {

// Opens or creates the lock file, never through a link; failures throw a FileSystemError that
// begins with failure and names path.
[[nodiscard]] std::intptr_t openFileLock(const std::string& path, const std::string& failure);

// One try without waiting: false when another holder's lock is in the way; other failures
// throw a FileSystemError that begins with failure and names path.
[[nodiscard]] bool tryFileLock(std::intptr_t handle, FileLock::Mode mode,
                               const std::string& failure, const std::string& path);

// Gives the lock up and closes the handle.
void closeFileLock(std::intptr_t handle) noexcept;

} // namespace selvarin::engine::detail
