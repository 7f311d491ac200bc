// The file layer's promises that hold on every system: these run on Linux and, through the Win32
// implementation, on Windows.
#include "engine/base/EngineError.h"
#include "engine/files/FileIdentity.h"
#include "engine/files/SafeFile.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using namespace selvarin::engine;
using namespace selvarin::testing;
namespace fs = std::filesystem;

namespace {

// Copies the characters byte for byte so text can be compared with readFile's result.
Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Only FileSystemError becomes text; any other exception escapes and fails the test.
std::string failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const FileSystemError& error) {
        return error.message();
    }
    return "(no error)";
}

} // namespace

TEST(WorkingFile, AnExistingOutputIsReplacedOnlyWhenAsked) {
    // Each case: the choice passed to commit, the expected failure text and what out.txt holds
    // afterwards.
    const struct {
        ExistingOutput existing;
        std::string failure;
        std::string outputAfter;
    } cases[] = {
        {ExistingOutput::Replace, "(no error)", "new"},
        {ExistingOutput::Refuse, "A file already exists at the destination", "old"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const std::string output = dir.file("out.txt");
        writeFile(output, std::string("old"));
        EXPECT_EQ(failureOf([&] {
                      // A working file beside an existing out.txt, written and committed over it.
                      WorkingFile working(output + ".encrypting");
                      working.write(bytesOf("new"));
                      working.commit(output, c.existing);
                  }),
                  c.failure);
        EXPECT_EQ(readFile(output), bytesOf(c.outputAfter));
        EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"out.txt"})
            << "the working file is gone either way";
    }
}

TEST(WorkingFile, AnUncommittedFileLeavesNothingAndALiveOneKeepsItsName) {
    TempDir dir;
    const std::string working = dir.file("a.txt.encrypting");
    {
        // first is still alive in this scope, so a second one at the same name is refused and the
        // file stays.
        WorkingFile first(working);
        first.write(bytesOf("half"));
        EXPECT_EQ(failureOf([&] { WorkingFile second(working); }),
                  "The file is already being processed by another operation");
        EXPECT_TRUE(fs::exists(working)) << "the live operation's file stays";
    }
    // Leaving the scope destroyed first without commit, and nothing of it may remain.
    EXPECT_TRUE(listFolder(dir.path()).empty());

    // What a crashed operation left at the name is cleared for a fresh file.
    writeFile(working, std::string("leftover of a crash"));
    {
        // A leftover with no live owner does not block a new working file.
        WorkingFile fresh(working);
        fresh.write(bytesOf("fresh"));
        // commit without a choice; the target does not exist, so no existing output is involved.
        fresh.commit(dir.file("a.txt.encrypted"));
    }
    EXPECT_EQ(readFile(dir.file("a.txt.encrypted")), bytesOf("fresh"));
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"a.txt.encrypted"});
}

TEST(WorkingFile, CommitKeepsTheModificationTimeAndMoveRefusesToReplace) {
    TempDir dir;
    const std::string source = dir.file("source.txt");
    writeFile(source, std::string("content"));
    const auto sourceIdentity = FileIdentity::ofPath(source);
    ASSERT_TRUE(sourceIdentity);
    // One hour earlier: 3'600'000'000'000 ns is 3600 s.
    const std::int64_t modified = sourceIdentity->modifiedNs - 3'600'000'000'000;
    {
        WorkingFile working(dir.file("copy.txt.moving"));
        working.write(bytesOf("content"));
        // Set before commit; the check below shows the committed file carries it.
        working.setFinalModificationTime(modified);
        working.commit(dir.file("copy.txt"), ExistingOutput::Refuse);
    }
    const auto copyIdentity = FileIdentity::ofPath(dir.file("copy.txt"));
    ASSERT_TRUE(copyIdentity);
    // Windows keeps times in 100 ns steps.
    EXPECT_NEAR(static_cast<double>(copyIdentity->modifiedNs), static_cast<double>(modified), 100);
    // The copy is a separate file, not another name for the source.
    EXPECT_FALSE(copyIdentity->sameObject(*sourceIdentity));

    // moveFile refuses to replace copy.txt, and the source keeps its content.
    EXPECT_EQ(failureOf([&] { moveFile(source, dir.file("copy.txt")); }),
              "A file already exists at the destination");
    EXPECT_EQ(readFile(source), bytesOf("content"));
    moveFile(source, dir.file("moved.txt"));
    // The same inode before and after the move.
    EXPECT_EQ(FileIdentity::ofPath(dir.file("moved.txt"))->inode, sourceIdentity->inode)
        << "a move within a volume is a rename of the same file";
    EXPECT_FALSE(fs::exists(source));
}

TEST(InputFile, AChangeAfterOpeningIsDetected) {
    const struct {
        const char* change;
        std::function<void(const std::string&)> apply;
        std::string failure;
    } cases[] = {
        {"append",
         [](const std::string& path) {
             // Appends one byte, taking the file from 10 to 11 bytes.
             std::ofstream(path, std::ios::app | std::ios::binary) << "!";
         },
         "Input file grew while it was being processed"},
        {"truncate", [](const std::string& path) { fs::resize_file(path, 3); },
         "Input file shrank while it was being processed"},
        {"nothing", [](const std::string&) {}, "(no error)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        TempDir dir;
        const std::string path = dir.file("in.txt");
        // Ten bytes; the read below takes all of them into the 64-byte buffer.
        writeFile(path, std::string("0123456789"));
        InputFile input(path);
        Bytes buffer(64);
        EXPECT_EQ(input.read(buffer), 10u);
        c.apply(path);
        // The truncate case cuts 10 bytes to 3.
        EXPECT_EQ(failureOf([&] { input.requireUnchanged(); }), c.failure);
    }
}

TEST(FileIdentity, OnlyTheFileThatWasReadIsRemoved) {
    TempDir dir;
    const std::string path = dir.file("a.txt");
    writeFile(path, std::string("original"));
    const auto original = FileIdentity::ofPath(path);
    ASSERT_TRUE(original);

    // Another file moved over the name, with the same size, is not the one that was read.
    writeFile(dir.file("other"), std::string("imposter"));
    fs::remove(path);
    fs::rename(dir.file("other"), path);
    // Removal refuses and the other file stays.
    EXPECT_FALSE(removeIfUnchanged(path, *original));
    EXPECT_EQ(readFile(path), bytesOf("imposter"));

    const auto current = FileIdentity::ofPath(path);
    ASSERT_TRUE(current);
    // With the identity of the file now at the name, removal succeeds.
    EXPECT_TRUE(removeIfUnchanged(path, *current));
    EXPECT_FALSE(fs::exists(path));
    EXPECT_FALSE(FileIdentity::ofPath(path));
    // A path under a missing folder also gives no identity.
    EXPECT_FALSE(FileIdentity::ofPath(dir.file("missing/a.txt")));
}

TEST(InputFile, MissingInputsAndFoldersAreNoFile) {
    TempDir dir;
    fs::create_directory(dir.file("folder"));
    // A missing file, a folder and a path under a missing folder all get the same message.
    for (const std::string name : {"missing.txt", "folder", "missing/a.txt"}) {
        EXPECT_EQ(failureOf([&] { InputFile input(dir.file(name)); }), "Input file does not exist")
            << name;
    }
}
