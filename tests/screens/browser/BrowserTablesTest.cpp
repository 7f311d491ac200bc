/*
 * Checks the pure helpers behind the browser's rows and dialogs, with no files or widgets
 * involved: byte counts as text, the icon type and colour a file name gets, the names derived from
 * a container path, the status line split into coloured pieces and the session-key dialog's text.
 * Most tests walk a table of cases and stream the input into each failing assertion, so one run
 * reports every broken case.
 */
#include "screens/browser/SessionKeysDialog.h"
#include "screens/browser/list/FileSizeText.h"
#include "screens/browser/list/FileStatusLine.h"
#include "screens/browser/list/FileTypeIcon.h"
#include "services/files/ContainerPaths.h"
#include "ui/look/Theme.h"

#include <gtest/gtest.h>

using namespace selvarin::screens;
using selvarin::services::ContainerPaths;
namespace theme = selvarin::ui::theme;
using Type = FileTypeIcon::Type;

// Each unit takes over at exactly 1024 of the one below and shows one decimal, so 1048575 bytes is
// still 1024.0 KB; 5 * 1048576 + 104858 bytes is 5.1000003 MB, shown as 5.1 MB.
TEST(BrowserTables, FileSizes) {
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1048575, "1024.0 KB"},
        {1048576, "1.0 MB"},
        {5 * 1048576 + 104858, "5.1 MB"},
        {1073741823, "1024.0 MB"},
        {1073741824, "1.0 GB"},
        {5368709120, "5.0 GB"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(formatFileSize(c.bytes), c.text) << c.bytes;
    }
}

// The expected types fix both case-insensitive matching and rule order: docs.zip is a Document
// rather than an Archive and jpg-list.csv an Image rather than a Table, while pdf-notes.bin stays
// Generic; Text and Generic share one colour.
TEST(BrowserTables, IconAndColourByNameFirstRuleWins) {
    const struct {
        const char* name;
        Type type;
        QColor color;
    } cases[] = {
        {"report.docx", Type::Document, QColor(0x21, 0x96, 0xF3)},
        {"budget.XLSX", Type::Table, QColor(0x4C, 0xAF, 0x50)},
        {"talk.pptx", Type::SlideShow, QColor(0xFF, 0x98, 0x00)},
        {"paper.pdf", Type::Pdf, QColor(0xF4, 0x43, 0x36)},
        {"pdf-notes.bin", Type::Generic, QColor(0x9E, 0x9E, 0x9E)},
        {"notes.md", Type::Text, QColor(0x9E, 0x9E, 0x9E)},
        {"readme.TXT", Type::Text, QColor(0x9E, 0x9E, 0x9E)},
        {"photo.PNG", Type::Image, QColor(0x9C, 0x27, 0xB0)},
        {"jpg-list.csv", Type::Image, QColor(0x9C, 0x27, 0xB0)},
        {"clip.mkv", Type::Film, QColor(0xE9, 0x1E, 0x63)},
        {"song.wav", Type::Audio, QColor(0x00, 0xBC, 0xD4)},
        {"backup.rar", Type::Archive, QColor(0x79, 0x55, 0x48)},
        {"docs.zip", Type::Document, QColor(0x21, 0x96, 0xF3)},
        {"a.bin", Type::Generic, QColor(0x9E, 0x9E, 0x9E)},
    };
    for (const auto& c : cases) {
        const Type type = FileTypeIcon::typeOf(c.name);
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(FileTypeIcon::colorOf(type), c.color) << c.name;
    }
    EXPECT_EQ(FileTypeIcon::tagOf(Type::Generic), "FILE");
}

// Only a lower-case .encrypted ending counts: plaintextName drops one ending and appends
// .decrypted when there is none, while originalPath drops every trailing ending and also one on a
// folder, so /x.encrypted/c.bin maps to /x/c.bin.
TEST(BrowserTables, NamesDerivedFromAContainerPath) {
    const struct {
        const char* path;
        const char* fileName;
        const char* plaintextName;
        const char* originalPath;
    } cases[] = {
        {"/d/report.docx.encrypted", "report.docx.encrypted", "report.docx", "/d/report.docx"},
        {"/d/a.encrypted.encrypted", "a.encrypted.encrypted", "a.encrypted", "/d/a"},
        {"/d/b.ENCRYPTED", "b.ENCRYPTED", "b.ENCRYPTED.decrypted", "/d/b.ENCRYPTED"},
        {"/x.encrypted/c.bin", "c.bin", "c.bin.decrypted", "/x/c.bin"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ContainerPaths::fileName(c.path), c.fileName);
        EXPECT_EQ(ContainerPaths::plaintextName(c.path), c.plaintextName);
        EXPECT_EQ(ContainerPaths::originalPath(c.path), c.originalPath);
    }
}

// Status pieces come as label, word, label, word; only the words carry a theme colour, and
// plainText joins the two halves with three spaces.
TEST(BrowserTables, StatusLineAndSessionKeysText) {
    using Status = FileStatusLine::Status;
    EXPECT_EQ(FileStatusLine::plainText(std::nullopt), "Loading status...");
    EXPECT_EQ(FileStatusLine::plainText(Status{true, false}), "Hidden: Yes   Original: Kept");
    const struct {
        Status status;
        QString hiddenWord;
        QColor hiddenColor;
        QString originalWord;
        QColor originalColor;
    } cases[] = {
        {{true, true}, "Yes", theme::warningText, "Deleted", theme::dangerText},
        {{false, false}, "No", theme::successText, "Kept", theme::accentText},
    };
    for (const auto& c : cases) {
        const std::vector<FileStatusLine::Piece> pieces = FileStatusLine::pieces(c.status);
        ASSERT_EQ(pieces.size(), 4u);
        EXPECT_EQ(pieces[1].text, c.hiddenWord);
        EXPECT_EQ(pieces[1].color, c.hiddenColor);
        EXPECT_EQ(pieces[3].text, c.originalWord);
        EXPECT_EQ(pieces[3].color, c.originalColor);
        EXPECT_FALSE(pieces[0].color.isValid()) << "labels keep the row's colour";
    }

    // Only a count of one takes the singular key; zero and two both read keys.
    EXPECT_EQ(SessionKeysDialog::textFor(1),
              "You have 1 encryption key cached for this session.\n\nFor security, you can clear "
              "them when you're done viewing files.");
    EXPECT_TRUE(SessionKeysDialog::textFor(0).startsWith("You have 0 encryption keys cached"));
    EXPECT_TRUE(SessionKeysDialog::textFor(2).startsWith("You have 2 encryption keys cached"));
}
