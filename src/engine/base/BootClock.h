#pragma once

#include <cstdint>

namespace selvarin::engine {

// Milliseconds on a clock that, unlike the monotonic clock behind timers, also counts the time
// the machine spent suspended; for deadlines that a suspend must not stretch.
[[nodiscard]] std::int64_t bootClockMs() noexcept;

} // namespace selvarin::engine
