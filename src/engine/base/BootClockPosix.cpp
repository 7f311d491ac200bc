/*
 * Reads CLOCK_BOOTTIME, which keeps running through suspend, and joins its seconds and nanoseconds
 * into milliseconds.
 */
#include "engine/base/BootClock.h"

#include <ctime>

namespace selvarin::engine {

std::int64_t bootClockMs() noexcept {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1'000'000;
}

} // namespace selvarin::engine
