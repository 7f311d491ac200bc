// Opening with the default application, where Wine can answer without starting any program.
#include "platform/ShellOpenWindows.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

using namespace selvarin::platform;
using selvarin::testing::TempDir;
using selvarin::testing::writeFile;
using Outcome = ShellOpen::Outcome;

TEST(ShellOpenWindows, MissingFilesAndUnknownTypesAreRefusedWithTheirOutcome) {
    TempDir dir;
    const ShellOpen::Result missing = ShellOpen::open(dir.file("missing.txt"));
    EXPECT_EQ(missing.outcome, Outcome::FileNotFound) << missing.message;
    const ShellOpen::Result inMissingFolder = ShellOpen::open(dir.file("gone\\missing.txt"));
    EXPECT_EQ(inMissingFolder.outcome, Outcome::FileNotFound) << inMissingFolder.message;

    // No application is registered for this type, so the shell has nothing it could start.
    const std::string unknown = dir.file("content.selvarin-test-no-such-type");
    writeFile(unknown, std::string("plain"));
    const ShellOpen::Result unassociated = ShellOpen::open(unknown);
    EXPECT_EQ(unassociated.outcome, Outcome::NoApplication) << unassociated.message;
}
