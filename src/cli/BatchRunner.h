#pragma once

#include <cstddef>
#include <functional>

namespace selvarin::cli {

// Runs job(0) .. job(count - 1) on up to `workers` threads, taking indexes in order.
void runBatch(std::size_t count, int workers, const std::function<void(std::size_t)>& job);

} // namespace selvarin::cli
