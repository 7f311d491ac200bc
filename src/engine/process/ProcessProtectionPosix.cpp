/*
 * Unless SELVARIN_ALLOW_DEBUGGING is set, sets the core file limit to zero and clears the dumpable
 * flag, ignoring whether either call succeeded.
 */
#include "engine/process/ProcessProtection.h"

#include <cstdlib>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace selvarin::engine {

void protectProcessMemory() noexcept {
    if (std::getenv("SELVARIN_ALLOW_DEBUGGING") != nullptr) {
        return;
    }
    const struct rlimit none { 0, 0 };
    ::setrlimit(RLIMIT_CORE, &none);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

} // namespace selvarin::engine
