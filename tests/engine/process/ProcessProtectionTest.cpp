#include "engine/process/ProcessProtection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the protection in a child, so this test process stays debuggable, and reports what the
// child became: bit 0 dumpable, bit 1 core files allowed.
int stateOfAProtectedChild(bool allowDebugging) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (allowDebugging) {
            ::setenv("SELVARIN_ALLOW_DEBUGGING", "1", 1);
        } else {
            ::unsetenv("SELVARIN_ALLOW_DEBUGGING");
        }
        const struct rlimit some { 4096, RLIM_INFINITY };
        ::setrlimit(RLIMIT_CORE, &some);
        selvarin::engine::protectProcessMemory();
        struct rlimit core {};
        ::getrlimit(RLIMIT_CORE, &core);
        const int dumpable = ::prctl(PR_GET_DUMPABLE) == 1 ? 1 : 0;
        ::_exit(dumpable | (core.rlim_cur > 0 ? 2 : 0));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace

TEST(ProcessProtection, NoCoreDumpAndNotDumpableUnlessDebuggingIsAsked) {
    EXPECT_EQ(stateOfAProtectedChild(false), 0);
    EXPECT_EQ(stateOfAProtectedChild(true), 3);
}
