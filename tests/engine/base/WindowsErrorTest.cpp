// The system's own texts for Windows error codes, as the engine words its failures.
#include "engine/base/EngineError.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

using selvarin::engine::windowsError;

TEST(WindowsError, SystemTextsNameTheFileInsteadOfAnInsert) {
    const std::string path = "C:\\data\\tool.exe";
    const struct {
        unsigned long code;
    } cases[] = {{ERROR_BAD_EXE_FORMAT}, {ERROR_FILE_NOT_FOUND}, {ERROR_ACCESS_DENIED}};
    for (const auto& c : cases) {
        const std::string text = windowsError("Cannot open", c.code, path).text();
        EXPECT_EQ(text.rfind("FileSystemException: Cannot open: ", 0), 0u) << text;
        EXPECT_EQ(text.find("%1"), std::string::npos) << text;
    }
    // The insert of a text that has one becomes the file, or words for it without a path.
    const std::string withPath = windowsError("Cannot run", ERROR_BAD_EXE_FORMAT, path).text();
    const std::string withoutPath = windowsError("Cannot run", ERROR_BAD_EXE_FORMAT, "").text();
    EXPECT_NE(withPath.find(path), withPath.rfind(path)) << "named in the text and as the path";
    EXPECT_NE(withoutPath.find("the file"), std::string::npos) << withoutPath;
}
