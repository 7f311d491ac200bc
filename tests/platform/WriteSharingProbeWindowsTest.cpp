// The share-mode probe against files held open by the test itself (under Wine on the build
// machine).
#include "platform/WriteSharingProbeWindows.h"
#include "engine/windows/WindowsHandle.h"
#include "engine/windows/WindowsPath.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

using namespace selvarin::platform;
using selvarin::engine::widePath;
using selvarin::engine::WindowsHandle;
using selvarin::testing::TempDir;

namespace {

HANDLE openFile(const std::string& path, DWORD access, DWORD sharing, DWORD disposition) {
    return ::CreateFileW(widePath(path).c_str(), access, sharing, nullptr, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

TEST(WriteSharingProbeWindows, ReportsAFileOnlyWhileAHandleMayWriteToIt) {
    TempDir dir;
    // A name beyond ASCII, so the UTF-8 path must reach the system intact.
    const std::string path = dir.path().string() + "\\gef\xc3\xbchrt.txt";
    {
        WindowsHandle made(openFile(path, GENERIC_WRITE, 0, CREATE_NEW));
        ASSERT_TRUE(made.valid()) << ::GetLastError();
    }
    EXPECT_FALSE(isOpenForWritingByShareMode(path)) << "closed";
    EXPECT_FALSE(isOpenForWritingByShareMode(dir.file("missing.txt")));
    EXPECT_FALSE(isOpenForWritingByShareMode(dir.path().string())) << "a folder";
    {
        WindowsHandle reader(
            openFile(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING));
        ASSERT_TRUE(reader.valid()) << ::GetLastError();
        EXPECT_FALSE(isOpenForWritingByShareMode(path)) << "only read";
    }
    {
        // Sharing everything, as an editor that keeps its file open does: only the write access
        // itself gives it away.
        WindowsHandle writer(openFile(path, GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      OPEN_EXISTING));
        ASSERT_TRUE(writer.valid()) << ::GetLastError();
        EXPECT_TRUE(isOpenForWritingByShareMode(path));
        EXPECT_TRUE(isOpenForWritingByShareMode(path)) << "the probe leaves the writer be";
        DWORD written = 0;
        EXPECT_TRUE(::WriteFile(writer.get(), "more", 4, &written, nullptr));
    }
    EXPECT_FALSE(isOpenForWritingByShareMode(path)) << "closed again";
}
