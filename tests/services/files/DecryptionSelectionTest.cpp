/*
 * Checks two DecryptionSelection helpers that turn picked container paths into work. usablePaths
 * drops empty entries and repeats, keeping first-seen order. existingOutputs maps each container
 * to its plain file, the name without .encrypted, and lists only those already present.
 */
#include "services/files/DecryptionSelection.h"

#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using selvarin::services::DecryptionSelection;
using selvarin::testing::TempDir;
using selvarin::testing::writeFile;

TEST(DecryptionSelection, KeepsEachPickedPathOnceInPickingOrder) {
    EXPECT_EQ(
        DecryptionSelection::usablePaths({"/b.encrypted", "", "/a.encrypted", "/b.encrypted"}),
        (QStringList{"/b.encrypted", "/a.encrypted"}));
    EXPECT_TRUE(DecryptionSelection::usablePaths({"", ""}).isEmpty());
}

// A link where the plain file would go is replaced too, even when it leads nowhere.
TEST(DecryptionSelection, ExistingOutputsAreThePlainFilesAndLinksInTheWay) {
    TempDir dir;
    writeFile(dir.file("here.txt"), "plain");
    // The link's target is never created, so the plain path counts as present through the link
    // itself.
    fs::create_symlink(dir.file("nowhere"), dir.file("link.txt"));
    const auto container = [&](const std::string& name) {
        return QString::fromStdString(dir.file(name + ".encrypted"));
    };
    // absent.txt has nothing at its plain path and is left out.
    EXPECT_EQ(DecryptionSelection::existingOutputs(
                  {container("here.txt"), container("absent.txt"), container("link.txt")}),
              (QStringList{QString::fromStdString(dir.file("here.txt")),
                           QString::fromStdString(dir.file("link.txt"))}));
}
