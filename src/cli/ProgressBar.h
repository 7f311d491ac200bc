#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <vector>

namespace selvarin::cli {

// One line on the terminal for a whole batch, redrawn at most ten times a second. Silent when
// standard error is not a terminal or the batch is too small to be worth one.
class ProgressBar final {
public:
    explicit ProgressBar(std::vector<std::uint64_t> fileSizes);
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Thread-safe; fraction is the part of file `index` done.
    void update(std::size_t index, double fraction);
    // Draws the full bar and ends its line, so later lines start clean.
    void finish();

private:
    void draw(bool final);

    std::mutex m_mutex;
    std::vector<std::uint64_t> m_sizes;
    std::vector<double> m_fractions;
    std::uint64_t m_total = 0;
    bool m_enabled = false;
    bool m_drawn = false;
    std::chrono::steady_clock::time_point m_lastDraw;
};

} // namespace selvarin::cli
