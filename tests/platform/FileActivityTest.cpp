#include "platform/FileActivity.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace selvarin::testing;
using selvarin::platform::isOpenForWriting;

TEST(FileActivity, TellsAnOpenWriterAndSurvivesAWriterOpeningDuringTheTest) {
    TempDir dir;
    const std::string file = dir.file("f.txt");
    writeFile(file, std::string("content"));
    const QString path = QString::fromStdString(file);
    EXPECT_FALSE(isOpenForWriting(path));
    {
        const int writer = ::open(file.c_str(), O_WRONLY);
        ASSERT_GE(writer, 0);
        EXPECT_TRUE(isOpenForWriting(path));
        ::close(writer);
    }
    EXPECT_FALSE(isOpenForWriting(path));
    // A writer opening the file while the test holds its lease breaks the lease with SIGIO: run
    // both side by side many times; the process must live through it.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        for (int i = 0; i < 2000; ++i) {
            const int fd = ::open(file.c_str(), O_WRONLY);
            if (fd >= 0) {
                ::close(fd);
            }
        }
        ::_exit(0);
    }
    for (int i = 0; i < 2000; ++i) {
        (void)isOpenForWriting(path);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_FALSE(isOpenForWriting(path)) << "still here, and nobody writes now";
}
