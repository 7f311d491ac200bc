/*
 * Checks how EncryptionSelection::classify sorts a list of picked paths into already-encrypted,
 * being-encrypted, compatibility-issue and to-encrypt lists, and what warnings and skip report it
 * builds from them. The files are made in a temporary folder, and the real containers come from
 * makeContainer.
 */
#include "screens/flows/FlowTestSupport.h"

#include "services/files/EncryptionSelection.h"

#include <gtest/gtest.h>

using namespace selvarin::testing;
using selvarin::services::EncryptionSelection;

// Three files count as already encrypted here, but only two warnings are expected, as many as the
// files built by makeContainer.
TEST(EncryptionSelection, SortsEachFileByTheFirstRuleThatHolds) {
    TempDir dir;
    // The upper-case ".ENCRYPTED" ending is still expected to be taken as an encrypted name.
    const QString container = makeContainer(dir.file("c.ENCRYPTED"), "x", "k");
    writeFile(dir.file("a.txt"), "a");
    writeFile(dir.file("a.txt.encrypted"), "not even a container: its name is enough");
    writeFile(dir.file("w.encrypting"), "half written");
    // No telling ending: only the container bytes can mark this file as encrypted.
    const QString disguised = makeContainer(dir.file("disguised"), "y", "k");
    writeFile(dir.file("plain.txt"), "p");
    const QStringList picked{container, qpath(dir.file("a.txt")), qpath(dir.file("w.encrypting")),
                             disguised, qpath(dir.file("plain.txt"))};

    const EncryptionSelection selection = EncryptionSelection::classify(picked);
    // The three lists hold bare file names in pick order, while toEncrypt below holds full paths.
    EXPECT_EQ(selection.alreadyEncrypted, (QStringList{"c.ENCRYPTED", "a.txt", "disguised"}));
    EXPECT_EQ(selection.beingEncrypted, QStringList{"w.encrypting"});
    EXPECT_TRUE(selection.compatibilityIssues.isEmpty());
    EXPECT_EQ(selection.toEncrypt, QStringList{qpath(dir.file("plain.txt"))});
    EXPECT_EQ(selection.warnings, "File is already encrypted (Binary Format)\n"
                                  "File is already encrypted (Binary Format)");
    // The report has one bulleted section per non-empty list, sections parted by a blank line, and
    // no compatibility section because that list is empty.
    EXPECT_EQ(selection.skipReport(), "Already encrypted files:\n• c.ENCRYPTED\n• a.txt\n"
                                      "• disguised\n\nFiles currently being encrypted:\n"
                                      "• w.encrypting\n\n"
                                      "These files will be skipped during encryption.");
}

// A single missing path moves every plain file picked, before or after it and itself included,
// into compatibilityIssues and leaves toEncrypt empty.
TEST(EncryptionSelection, OneMissingFileHoldsBackEveryFileLeft) {
    TempDir dir;
    writeFile(dir.file("one.txt"), "1");
    writeFile(dir.file("two.txt"), "2");
    // An empty file: its ".encrypted" name alone is enough to keep it in alreadyEncrypted, out of
    // the compatibility list.
    writeFile(dir.file("old.txt.encrypted"), "");
    const EncryptionSelection selection = EncryptionSelection::classify(
        {qpath(dir.file("one.txt")), qpath(dir.file("gone.txt")),
         qpath(dir.file("old.txt.encrypted")), qpath(dir.file("two.txt"))});
    EXPECT_TRUE(selection.toEncrypt.isEmpty());
    EXPECT_EQ(selection.alreadyEncrypted, QStringList{"old.txt.encrypted"});
    EXPECT_EQ(selection.compatibilityIssues, (QStringList{"one.txt", "gone.txt", "two.txt"}));
    EXPECT_EQ(selection.skipReport(), "Already encrypted files:\n• old.txt.encrypted\n\n"
                                      "Files with compatibility issues:\n• one.txt\n• gone.txt\n"
                                      "• two.txt\n\nThese files will be skipped during "
                                      "encryption.");
}

// Seven containers give seven alreadyEncrypted entries but only five warning lines.
TEST(EncryptionSelection, KeepsTheFirstFiveWarningsAndReportsNothingForPlainFiles) {
    TempDir dir;
    QStringList picked;
    for (int i = 0; i < 7; ++i) {
        picked << makeContainer(dir.file("c" + std::to_string(i) + ".encrypted"), "x", "k");
    }
    const EncryptionSelection containers = EncryptionSelection::classify(picked);
    // Warnings are joined by '\n', so the number of split pieces is the number of warnings kept.
    EXPECT_EQ(containers.warnings.split('\n').size(), 5);
    EXPECT_EQ(containers.alreadyEncrypted.size(), 7);

    writeFile(dir.file("p.txt"), "p");
    const EncryptionSelection plain = EncryptionSelection::classify({qpath(dir.file("p.txt"))});
    EXPECT_TRUE(plain.warnings.isEmpty());
    // With no list filled, the skip report is empty, so a caller can show nothing at all.
    EXPECT_TRUE(plain.skipReport().isEmpty());
}
