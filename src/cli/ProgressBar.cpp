/*
 * Draws one shared progress line on standard error for a batch, weighting each file's fraction by
 * its size. Worker threads call update, which stores the fraction and, under the mutex, redraws
 * when 100 ms have passed since the last drawing. finish draws the full bar and a newline once.
 * The destructor's second call then prints nothing because m_drawn is false.
 */
#include "ProgressBar.h"

#include "engine/base/Terminal.h"

#include <cstdio>
#include <numeric>
#include <string>

namespace selvarin::cli {

namespace {
constexpr std::uint64_t worthABar = 4ull * 1024 * 1024;
constexpr int barWidth = 40;
} // namespace

ProgressBar::ProgressBar(std::vector<std::uint64_t> fileSizes)
    : m_sizes(std::move(fileSizes))
    , m_fractions(m_sizes.size(), 0.0) {
    m_total = std::accumulate(m_sizes.begin(), m_sizes.end(), std::uint64_t{0});
    // Decided once, at construction. Batches under 4 MiB in total, or runs where standard error is
    // not a terminal, never draw, so finish prints nothing for them.
    m_enabled = m_total >= worthABar && engine::standardErrorIsTerminal();
}

ProgressBar::~ProgressBar() {
    finish();
}

void ProgressBar::finish() {
    const std::lock_guard lock(m_mutex);
    if (m_drawn) {
        draw(true);
        std::fputc('\n', stderr);
        m_drawn = false;
        m_enabled = false;
    }
}

void ProgressBar::update(std::size_t index, double fraction) {
    // Out-of-range indexes are ignored.
    if (!m_enabled || index >= m_fractions.size()) {
        return;
    }
    const std::lock_guard lock(m_mutex);
    m_fractions[index] = fraction;
    const auto now = std::chrono::steady_clock::now();
    // Updates that come within 100 ms of the last drawing only store their fraction.
    if (now - m_lastDraw >= std::chrono::milliseconds(100)) {
        m_lastDraw = now;
        draw(false);
    }
}

void ProgressBar::draw(bool final) {
    double done = 0;
    std::size_t finished = 0;
    for (std::size_t i = 0; i < m_sizes.size(); ++i) {
        done += m_fractions[i] * static_cast<double>(m_sizes[i]);
        finished += m_fractions[i] >= 1.0 ? 1 : 0;
    }
    // Example: files of 6 and 2 MiB at 0.5 and 1.0 make 5 of 8 MiB, or 0.625. That fills 25 of 40
    // cells, shows 62%, and counts 1/2 files.
    const double fraction =
        final ? 1.0 : (m_total == 0 ? 1.0 : done / static_cast<double>(m_total));
    const int filled = static_cast<int>(fraction * barWidth);
    // The leading \r returns to the start of the line, so each drawing overwrites the last.
    std::string line = "\r[" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(barWidth - filled), '.') + "] " +
                       std::to_string(static_cast<int>(fraction * 100)) + "%  " +
                       std::to_string(finished) + "/" + std::to_string(m_sizes.size()) + " files";
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
    m_drawn = true;
}

} // namespace selvarin::cli
