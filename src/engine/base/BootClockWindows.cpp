#include "engine/base/BootClock.h"

#include <windows.h>

namespace selvarin::engine {

std::int64_t bootClockMs() noexcept {
    // The tick count goes on while the machine sleeps (the unbiased interrupt time would not).
    return static_cast<std::int64_t>(::GetTickCount64());
}

} // namespace selvarin::engine
