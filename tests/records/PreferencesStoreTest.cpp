/*
 * Checks that PreferencesStore gives back each typed value with its type, both from the store that
 * wrote it and from a new store opened on a copy of its file, and that a write which cannot reach
 * disk throws and leaves no value behind. Reading a copy rather than the file itself means the
 * second store can share nothing with the first except the bytes on disk.
 */
#include "records/PreferencesStore.h"

#include "engine/base/EngineError.h"
#include "support/TestFiles.h"

#include <QFile>

#include <gtest/gtest.h>

#include <filesystem>

using namespace selvarin::testing;
using selvarin::records::PreferencesStore;

namespace {

// Reading a copy of the file with a new store shows what a restart would see: the INI file keeps
// only text, while a store's own cache still has the types it was given.
std::unique_ptr<PreferencesStore> reopenedCopy(const TempDir& dir, const std::string& file) {
    // overwrite_existing lets the copy be made again within one test, as after the removal at the
    // end of the first test.
    const std::string copy = dir.file("copy.ini");
    std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
    return std::make_unique<PreferencesStore>(QString::fromStdString(copy));
}

} // namespace

TEST(PreferencesStore, ValuesComeBackTypedAfterARestart) {
    TempDir dir;
    const std::string file = dir.file("prefs.ini");
    PreferencesStore store(QString::fromStdString(file));
    store.setBool("flag_on", true);
    store.setBool("flag_off", false);
    store.setInt("count", 3);
    // Beyond 32 bits, so the integer must come back whole from its text form.
    store.setInt("big", 1'734'000'000'123);
    store.setDouble("width", 812.5);
    // A whole number stored as a double must still read back through getDouble.
    store.setDouble("whole", 600);
    // Commas, an equals sign, quotes, a semicolon and non-ASCII letters all mean something in INI
    // text, so they must be escaped and restored.
    store.setString("text", "a, b = \"c\" ; ünï");
    // Text that looks like a number stays text; getString must not hand back a converted value.
    store.setString("number_text", "42");
    store.setStringList("one", {"[2026/12/15 10:00:00] only line"});
    store.setStringList("two", {"first, with comma", "second"});
    // An empty list must come back empty rather than absent.
    store.setStringList("none", {});

    const auto restarted = reopenedCopy(dir, file);
    // The same checks run against the writing store's cache and against the reopened copy, which
    // has only the text.
    for (const auto* reader : {&store, restarted.get()}) {
        EXPECT_EQ(reader->getBool("flag_on"), true);
        EXPECT_EQ(reader->getBool("flag_off"), false);
        EXPECT_EQ(reader->getInt("count"), 3);
        EXPECT_EQ(reader->getInt("big"), 1'734'000'000'123);
        EXPECT_EQ(reader->getDouble("width"), 812.5);
        EXPECT_EQ(reader->getDouble("whole"), 600.0);
        EXPECT_EQ(reader->getString("text"), QString("a, b = \"c\" ; ünï"));
        EXPECT_EQ(reader->getString("number_text"), QString("42"));
        EXPECT_EQ(reader->getStringList("one"), QStringList{"[2026/12/15 10:00:00] only line"});
        EXPECT_EQ(reader->getStringList("two"), (QStringList{"first, with comma", "second"}));
        EXPECT_EQ(reader->getStringList("none"), QStringList{});
        EXPECT_FALSE(reader->getBool("missing").has_value());
        // Getters give an empty optional for a value of another kind instead of converting it.
        EXPECT_FALSE(reader->getInt("text").has_value()) << "text is no number";
        EXPECT_FALSE(reader->getBool("text").has_value()) << "text is no boolean";
    }
    store.remove("count");
    EXPECT_FALSE(store.contains("count"));
    // The removal reached the file, not just this store's cache.
    EXPECT_FALSE(reopenedCopy(dir, file)->contains("count"));
}

TEST(PreferencesStore, AFailedWriteIsAnError) {
    TempDir dir;
    writeFile(dir.file("not-a-folder"), std::string("x"));
    // The store's folder would have to be made inside a regular file: impossible, even for root.
    PreferencesStore store(QString::fromStdString(dir.file("not-a-folder/Selvarin/prefs.ini")));
    // The folder cannot be made, so the write throws, and getBool afterwards shows the cache was
    // not updated either.
    EXPECT_THROW(store.setBool("agreed", true), selvarin::engine::FileSystemError);
    EXPECT_FALSE(store.getBool("agreed").has_value()) << "a failed write must not seem to stick";
    // Removing also writes the file, so it fails in the same way.
    EXPECT_THROW(store.remove("agreed"), selvarin::engine::FileSystemError);
}
