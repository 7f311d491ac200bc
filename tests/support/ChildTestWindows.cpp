/*
 * Starts this same test program again as a child process that runs one GoogleTest test, with one
 * environment variable set only around the CreateProcessW call. The object owns the child's
 * process and thread handles until it is destroyed. The destructor first kills a child that still
 * runs, then closes both handles. waitForExit reports STILL_ACTIVE for a child that outlives the
 * wait, and kill relies on that with a zero wait.
 */
#include "ChildTestWindows.h"

#include <array>
#include <stdexcept>

namespace selvarin::testing {

namespace {

std::wstring wide(const std::string& text) {
    return std::wstring(text.begin(), text.end()); // ASCII: test names and variable values
}

std::wstring thisProgram() {
    // 32768 wide characters is the longest path Windows allows, so a result that fills the whole
    // buffer means the path was cut short and is treated as failure.
    std::array<wchar_t, 32768> path{};
    const DWORD length =
        ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0 || length >= path.size()) {
        throw std::runtime_error("cannot find the test program's own path");
    }
    return std::wstring(path.data(), length);
}

} // namespace

ChildTest::ChildTest(const std::string& test, const std::string& variable,
                     const std::string& value) {
    // The program path is quoted so that a space in it stays one argument, and the extra flag lets
    // the filter select a DISABLED_ test.
    std::wstring command = L"\"" + thisProgram() + L"\" --gtest_also_run_disabled_tests " +
                           L"--gtest_brief=1 --gtest_filter=" + wide(test);
    const std::wstring name = wide(variable);
    // The child inherits this environment; the variable is set only while it starts.
    ::SetEnvironmentVariableW(name.c_str(), wide(value).c_str());
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    // CreateProcessW may write into the command line, so it gets the string's own mutable buffer;
    // a null environment makes the child inherit this process's, including the variable just set.
    const BOOL started = ::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0,
                                          nullptr, nullptr, &startup, &m_process);
    // The error is read now because the SetEnvironmentVariableW call below may overwrite it.
    const DWORD error = ::GetLastError();
    ::SetEnvironmentVariableW(name.c_str(), nullptr);
    if (!started) {
        throw std::runtime_error("cannot start the child test, error " + std::to_string(error));
    }
}

ChildTest::~ChildTest() {
    kill();
    ::CloseHandle(m_process.hThread);
    ::CloseHandle(m_process.hProcess);
}

void ChildTest::kill() {
    if (waitForExit(0) == STILL_ACTIVE) {
        ::TerminateProcess(m_process.hProcess, 1);
        ::WaitForSingleObject(m_process.hProcess, INFINITE);
    }
}

DWORD ChildTest::waitForExit(DWORD milliseconds) {
    // A timeout or a failed wait both count as still running.
    if (::WaitForSingleObject(m_process.hProcess, milliseconds) != WAIT_OBJECT_0) {
        return STILL_ACTIVE;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(m_process.hProcess, &code);
    return code;
}

} // namespace selvarin::testing
