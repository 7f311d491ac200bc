#include "platform/DefaultApplication.h"

#include "support/FakeProgram.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

using namespace selvarin::testing;
using selvarin::platform::DefaultApplication;
using Outcome = DefaultApplication::Outcome;

namespace {

// Every opener here ends at once except the one that stands for a running application, which
// waits for the test: a short hand-over keeps that test from waiting out the real one.
constexpr std::chrono::milliseconds handOver{200};

} // namespace

TEST(DefaultApplication, XdgOpenExitCodesBecomeOutcomes) {
    const struct {
        int exitCode;
        Outcome outcome;
        const char* message;
    } cases[] = {
        {0, Outcome::Done, ""},
        {1, Outcome::Error, "Error in command line syntax"},
        {2, Outcome::FileNotFound, ""},
        {3, Outcome::NoApplication, ""},
        {4, Outcome::Error, "The action failed"},
        {7, Outcome::Error, "xdg-open ended with code 7"},
    };
    TempDir dir;
    const std::string file = dir.file("notes.txt");
    writeFile(file, "plain");
    for (const auto& c : cases) {
        FakeProgram xdgOpen(dir, "xdg-open",
                            "cp \"$1\" " + shellQuote(dir.file("seen")) + "\nexit " +
                                std::to_string(c.exitCode));
        std::filesystem::remove(dir.file("seen"));
        const auto result =
            DefaultApplication::system(handOver)->open(QString::fromStdString(file));
        EXPECT_EQ(result.outcome, c.outcome) << "exit code " << c.exitCode;
        EXPECT_EQ(result.message, c.message) << "exit code " << c.exitCode;
        EXPECT_EQ(readFile(dir.file("seen")), readFile(file)) << "given the file's full path";
    }
}

TEST(DefaultApplication, MissingFileAndMissingToolAreAnsweredWithoutRunningAnything) {
    TempDir dir;
    FakeProgram xdgOpen(dir, "xdg-open", "touch " + shellQuote(dir.file("ran")) + "\nexit 0");
    EXPECT_EQ(DefaultApplication::system(handOver)
                  ->open(QString::fromStdString(dir.file("gone")))
                  .outcome,
              Outcome::FileNotFound);
    EXPECT_FALSE(std::filesystem::exists(dir.file("ran")));

    const std::string file = dir.file("a.txt");
    writeFile(file, "x");
    const QByteArray oldPath = qgetenv("PATH");
    qputenv("PATH", QByteArray::fromStdString(dir.file("empty-bin")));
    const auto result = DefaultApplication::system(handOver)->open(QString::fromStdString(file));
    qputenv("PATH", oldPath);
    EXPECT_EQ(result.outcome, Outcome::NoApplication) << "no xdg-open: nothing can open it";
}

TEST(DefaultApplication, AnApplicationThatKeepsRunningCountsAsOpened) {
    TempDir dir;
    const std::string file = dir.file("movie.mkv");
    writeFile(file, "x");
    // xdg-open without a desktop runs the application itself and ends only with it: this one runs
    // until the test lets it go (or a minute has passed, so that nothing is left behind).
    const std::string release = dir.file("release");
    const std::string ended = dir.file("ended");
    FakeProgram xdgOpen(dir, "xdg-open",
                        "for i in $(seq 1200); do [ -e " + shellQuote(release) +
                            " ] && break; sleep 0.05; done\ntouch " + shellQuote(ended));
    const auto result = DefaultApplication::system(handOver)->open(QString::fromStdString(file));
    const bool stillRunning = !std::filesystem::exists(ended);
    writeFile(release, "go");
    EXPECT_EQ(result.outcome, Outcome::Done);
    EXPECT_TRUE(stillRunning) << "the open waited for the application to end";
    EXPECT_TRUE(waitForFile(ended)) << "the application was not left running";
}
