#include "BatchRunner.h"

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace selvarin::cli {

// Spreads jobs over threads that each take the next index from a shared atomic counter until it
// reaches count. The calling thread works as well, and the jthreads are joined when the pool
// leaves scope.
void runBatch(std::size_t count, int workers, const std::function<void(std::size_t)>& job) {
    std::atomic<std::size_t> next{0};
    auto work = [&] {
        for (std::size_t i = next++; i < count; i = next++) {
            job(i);
        }
    };
    const std::size_t threads =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(workers, 1)), count);
    std::vector<std::jthread> pool;
    for (std::size_t t = 1; t < threads; ++t) {
        pool.emplace_back(work);
    }
    work();
}

} // namespace selvarin::cli
