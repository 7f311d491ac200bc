// Start at logon through the user's Run key, against the registry (Wine's, in the test prefix).
#include "platform/LogonRunValueWindows.h"

#include <gtest/gtest.h>

#include <windows.h>

using namespace selvarin::platform;

namespace {

// The value as it was before the test, put back after it, so that running the tests on a real
// desktop leaves its registration alone.
class LogonRunValueWindows : public ::testing::Test {
protected:
    void SetUp() override { m_before = LogonRunValue::read(); }
    void TearDown() override {
        if (!m_before) {
            LogonRunValue::remove();
            return;
        }
        const std::wstring data = wideOf(*m_before);
        ::RegSetKeyValueW(HKEY_CURRENT_USER, LogonRunValue::runKey, LogonRunValue::valueName,
                          REG_SZ, data.c_str(),
                          static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t)));
    }

private:
    static std::wstring wideOf(const std::string& utf8) {
        std::wstring wide(utf8.size(), L'\0');
        wide.resize(static_cast<std::size_t>(
            ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()),
                                  wide.data(), static_cast<int>(wide.size()))));
        return wide;
    }

    std::optional<std::string> m_before;
};

} // namespace

TEST_F(LogonRunValueWindows, EveryRegistrationReplacesTheQuotedPath) {
    LogonRunValue::remove();
    EXPECT_FALSE(LogonRunValue::read());

    std::string error;
    ASSERT_TRUE(LogonRunValue::write(R"(C:\Program Files\Selvarin\selvarin.exe)", error)) << error;
    EXPECT_EQ(LogonRunValue::read(), R"("C:\Program Files\Selvarin\selvarin.exe" --startup)");

    // Moved: the next start writes its new place over the old one, in Windows' own separators
    // and with its name beyond ASCII intact.
    testing::internal::CaptureStdout();
    LogonRunValue::registerProgram("D:/Apps/S\xc3\xa9lvarin/selvarin.exe");
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Successfully added app to Windows startup\n");
    EXPECT_EQ(LogonRunValue::read(), "\"D:\\Apps\\S\xc3\xa9lvarin\\selvarin.exe\" --startup");

    EXPECT_TRUE(LogonRunValue::remove());
    EXPECT_FALSE(LogonRunValue::read());
    EXPECT_TRUE(LogonRunValue::remove()) << "a value that is not there is no failure";
}
