// Keeping keys out of dumps on Windows, in a child process (this test program run again), so the
// test runner itself stays open to debuggers.
#include "engine/process/ProcessProtection.h"
#include "engine/windows/WindowsUser.h"
#include "support/ChildTestWindows.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <aclapi.h>

#include <array>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <thread>

using selvarin::testing::ChildTest;
using selvarin::testing::runsUnderWine;
using selvarin::testing::TempDir;
namespace fs = std::filesystem;

namespace {

constexpr const char* childVariable = "SELVARIN_TEST_PROTECTED_CHILD";
constexpr const char* childTest = "ProtectedChild.DISABLED_ReportsWhatItBecame";
constexpr ACCESS_MASK othersMayOnly =
    PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE | PROCESS_TERMINATE;

// What the child reports of itself, one line each: its error mode, whether its access list is
// protected, then an entry per line, "user", "owner" or "other" and the rights in hex.
std::string describeThisProcess() {
    std::ostringstream report;
    report << ::GetErrorMode() << '\n';
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(::GetCurrentProcess(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION,
                          nullptr, nullptr, &dacl, nullptr, &descriptor) != ERROR_SUCCESS) {
        return report.str() + "unreadable\n";
    }
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    ::GetSecurityDescriptorControl(descriptor, &control, &revision);
    report << ((control & SE_DACL_PROTECTED) ? "protected" : "inheriting") << '\n';
    const selvarin::engine::WindowsUser user("the test");
    for (DWORD i = 0; dacl != nullptr && i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        ::GetAce(dacl, i, &ace);
        if (static_cast<ACE_HEADER*>(ace)->AceType != ACCESS_ALLOWED_ACE_TYPE) {
            report << "denied-or-other 0\n";
            continue;
        }
        auto* allowed = static_cast<ACCESS_ALLOWED_ACE*>(ace);
        const PSID sid = &allowed->SidStart;
        const char* whom = ::EqualSid(sid, user.sid())                       ? "user"
                           : ::IsWellKnownSid(sid, WinCreatorOwnerRightsSid) ? "owner"
                                                                             : "other";
        report << whom << ' ' << std::hex << allowed->Mask << std::dec << '\n';
    }
    ::LocalFree(descriptor);
    return report.str();
}

// Starts the child, protected or asking for debugging, and waits for its report.
struct ReportedChild {
    TempDir dir;
    std::string report;
    std::optional<ChildTest> child;

    explicit ReportedChild(bool allowDebugging) {
        const std::string path = dir.file("report");
        child.emplace(childTest, childVariable, (allowDebugging ? "allow:" : "protect:") + path);
        EXPECT_TRUE(selvarin::testing::waitForFile(fs::u8path(path))) << "the child never said";
        const auto bytes = selvarin::testing::readFile(path);
        report.assign(bytes.begin(), bytes.end());
    }
};

// Whether another process of the user may open the child with these rights.
bool othersMayOpen(DWORD process, ACCESS_MASK rights) {
    const HANDLE handle = ::OpenProcess(rights, FALSE, process);
    if (handle == nullptr) {
        return false;
    }
    ::CloseHandle(handle);
    return true;
}

std::string hex(ACCESS_MASK mask) {
    std::ostringstream text;
    text << std::hex << mask;
    return text.str();
}

} // namespace

// Run only as the child of the tests below: protects itself (or not), reports what it became
// and waits to be opened and ended.
TEST(ProtectedChild, DISABLED_ReportsWhatItBecame) {
    const char* request = std::getenv(childVariable);
    ASSERT_NE(request, nullptr);
    const std::string text(request);
    const bool allow = text.starts_with("allow:");
    ::_putenv_s("SELVARIN_ALLOW_DEBUGGING", allow ? "1" : ""); // "" removes it
    selvarin::engine::protectProcessMemory();
    const std::string path = text.substr(text.find(':') + 1);
    selvarin::testing::writeFile(path + ".part", describeThisProcess());
    fs::rename(fs::u8path(path + ".part"), fs::u8path(path));
    std::this_thread::sleep_for(std::chrono::seconds(60));
}

TEST(ProcessProtectionWindows, CrashesCallNoErrorReportingAndOthersMayOnlyQueryWaitAndEnd) {
    ReportedChild protectedChild(false);
    std::istringstream lines(protectedChild.report);
    UINT errorMode = 0;
    lines >> errorMode;
    EXPECT_EQ(errorMode & (SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX),
              static_cast<UINT>(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX));
    const std::string list = protectedChild.report.substr(protectedChild.report.find('\n') + 1);
    const std::string entries =
        "\nuser " + hex(othersMayOnly) + "\nowner " + hex(othersMayOnly) + "\n";
    // Wine keeps a process's access list and applies it when the process is opened, but reports
    // no list as protected and gives an owner its implicit rights whatever the list says.
    EXPECT_EQ(list, (runsUnderWine() ? "inheriting" : "protected") + entries);

    const DWORD id = protectedChild.child->id();
    EXPECT_TRUE(othersMayOpen(id, PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE));
    const std::array<ACCESS_MASK, 5> refusedRights{
        PROCESS_VM_READ, PROCESS_VM_WRITE, PROCESS_DUP_HANDLE, PROCESS_CREATE_THREAD, WRITE_DAC};
    for (const ACCESS_MASK refused : refusedRights) {
        if (refused != WRITE_DAC || !runsUnderWine()) {
            EXPECT_FALSE(othersMayOpen(id, refused)) << "rights " << hex(refused);
        }
    }
}

TEST(ProcessProtectionWindows, NothingChangesWhenDebuggingIsAsked) {
    ReportedChild openChild(true);
    std::istringstream lines(openChild.report);
    UINT errorMode = 0;
    lines >> errorMode;
    EXPECT_EQ(errorMode, ::GetErrorMode()) << "inherited from this process, unchanged";
    EXPECT_EQ(openChild.report.find("owner " + hex(othersMayOnly)), std::string::npos)
        << openChild.report;
    EXPECT_TRUE(othersMayOpen(openChild.child->id(), PROCESS_VM_READ | PROCESS_DUP_HANDLE));
}
