#pragma once

#include <windows.h>

#include <string>

namespace selvarin::testing {

// This test program started again as another process to run one test of its own (usually a
// DISABLED_ one that is only meaningful there), with one environment variable set for it. The
// process is ended when the object goes, if it still runs.
class ChildTest final {
public:
    ChildTest(const std::string& test, const std::string& variable, const std::string& value);
    ~ChildTest();
    ChildTest(const ChildTest&) = delete;
    ChildTest& operator=(const ChildTest&) = delete;

    [[nodiscard]] DWORD id() const noexcept { return m_process.dwProcessId; }
    // Ends the process at once, as a crash would, and waits until it is gone.
    void kill();
    // The exit code once the process ends; STILL_ACTIVE when it runs past the wait.
    [[nodiscard]] DWORD waitForExit(DWORD milliseconds);

private:
    PROCESS_INFORMATION m_process{};
};

} // namespace selvarin::testing
