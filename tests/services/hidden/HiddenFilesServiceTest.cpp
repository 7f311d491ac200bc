/*
 * Tests HiddenFilesService, which moves files into the application's storage folder under
 * digest-based names, keeps stored-to-original pairs in a registry held in preferences, and
 * restores files to their original paths. The fixture clears the storage folder and builds
 * services over a fresh prefs file; its helpers block on the coroutine calls with finish. The
 * tests cover naming, progress steps, folder permissions, refusals and their messages, both
 * registry encodings, a failed registry write, moves across file systems, and batches that report
 * one outcome per file and can be stopped partway.
 */
#include "services/hidden/HiddenFilesService.h"

#include "engine/base/EngineError.h"
#include "records/AppPaths.h"
#include "records/PreferenceKeys.h"
#include "records/PreferencesStore.h"
#include "records/RecordPassphrases.h"
#include "records/SealedRecord.h"
#include "support/TaskRunner.h"
#include "support/TestFiles.h"
#include "support/TestServices.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QDir>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>

using namespace selvarin::testing;
using namespace selvarin::records;
using selvarin::services::HiddenFilesMap;
using selvarin::services::HiddenFilesService;
namespace fs = std::filesystem;

namespace {

// Returns text() of an EngineError thrown by action, or "(no error)" if none is thrown; other
// exception types propagate.
std::string failureOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const selvarin::engine::EngineError& error) {
        return error.text();
    }
    return "(no error)";
}

class HiddenFiles : public ::testing::Test {
protected:
    TempDir dir;
    TestServices env{dir.file("prefs.ini")};
    // Bound to the service owned by env, which is declared first and so is constructed before this
    // reference is bound.
    HiddenFilesService& service = env.services.hiddenFiles();

    // The storage folder comes from AppPaths rather than the TempDir, so it is cleared before each
    // test so that files from other tests do not leak in.
    void SetUp() override { fs::remove_all(AppPaths::storageFolder().toStdString()); }

    QString make(const std::string& relative, const std::string& content) {
        const fs::path path = dir.path() / relative;
        fs::create_directories(path.parent_path());
        writeFile(path.string(), content);
        return QString::fromStdString(path.string());
    }

    HiddenFilesMap registry() { return finish(service.getHiddenFiles()); }
    void hide(const QString& path) { finish(service.hideFile(path)); }
    void show(const QString& stored) { finish(service.showFile(stored)); }
};

} // namespace

TEST_F(HiddenFiles, HidingMovesTheFileUnderADigestNameAndRestoringBringsItBack) {
    EXPECT_TRUE(registry().empty());
    const QString original = make("docs/report.pdf", "report content");
    std::vector<double> progress;
    // Hiding a single file reports fixed progress steps, ending at 1.0.
    finish(service.hideFile(original, [&](double p) { progress.push_back(p); }));
    EXPECT_EQ(progress, (std::vector<double>{0.1, 0.3, 0.5, 0.9, 1.0}));

    EXPECT_FALSE(fs::exists(original.toStdString()));
    const HiddenFilesMap hidden = registry();
    ASSERT_EQ(hidden.size(), 1u);
    const auto& [stored, back] = hidden.front();
    EXPECT_EQ(back, original);
    EXPECT_TRUE(stored.startsWith(AppPaths::storageFolder() + "/"));
    // The stored name is 64 lowercase hex digits, an underscore, a decimal number, then .hidden.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{64}_[0-9]+\\.hidden$")
                    .match(stored.mid(stored.lastIndexOf('/') + 1))
                    .hasMatch())
        << stored.toStdString();
    EXPECT_EQ(readFile(stored.toStdString()),
              (Bytes{'r', 'e', 'p', 'o', 'r', 't', ' ', 'c', 'o', 'n', 't', 'e', 'n', 't'}));
    // The storage folder must allow its owner read, write and execute access and no one else.
    EXPECT_EQ(fs::status(AppPaths::storageFolder().toStdString()).permissions() & fs::perms::all,
              fs::perms::owner_all);
    EXPECT_TRUE(finish(service.isFileHidden(original)));
    // isFileHidden looks up original paths, so a stored path does not count as hidden.
    EXPECT_FALSE(finish(service.isFileHidden(stored)));

    show(stored);
    EXPECT_EQ(readFile(original.toStdString()).size(), 14u);
    EXPECT_FALSE(fs::exists(stored.toStdString()));
    EXPECT_TRUE(registry().empty());
}

TEST_F(HiddenFiles, NamesDifferForDifferentPathsInTheSameMillisecond) {
    // The name depends on the path as well as the number, so two paths hidden with the same number
    // still get different names.
    EXPECT_NE(HiddenFilesService::storedNameFor("/a/one", 1000),
              HiddenFilesService::storedNameFor("/a/two", 1000));
    // sha256("/a/one"), as `printf /a/one | sha256sum` gives it.
    EXPECT_EQ(HiddenFilesService::storedNameFor("/a/one", 1000),
              "5ad050fd26aa22a5458d4aa09c8cac32aa6435abf7b585da813bf148cb098e43_1000.hidden");
    const QString a = make("a.txt", "a");
    const QString b = make("b.txt", "b");
    hide(a);
    hide(b);
    const HiddenFilesMap hidden = registry();
    ASSERT_EQ(hidden.size(), 2u);
    // The registry is an ordered list, and hiding appends to it.
    EXPECT_EQ(hidden[0].second, a) << "the registry keeps insertion order";
    EXPECT_EQ(hidden[1].second, b);
    EXPECT_NE(hidden[0].first, hidden[1].first);
}

TEST_F(HiddenFiles, RestoreRecreatesADeletedFolderChain) {
    const QString original = make("deep/er/still/file.txt", "x");
    hide(original);
    fs::remove_all(dir.path() / "deep");
    show(registry().front().first);
    EXPECT_TRUE(fs::exists(original.toStdString()));
}

// A newer file at the original path blocks restoring: that file, the stored copy and the registry
// entry are all kept.
TEST_F(HiddenFiles, RestoreNeverReplacesAFileAtTheOriginalPlace) {
    const QString original = make("file.txt", "hidden version");
    hide(original);
    make("file.txt", "newer file");
    const QString stored = registry().front().first;
    EXPECT_EQ(failureOf([&] { show(stored); }),
              "Exception: A file already exists at the original location");
    EXPECT_EQ(readFile(original.toStdString()),
              (Bytes{'n', 'e', 'w', 'e', 'r', ' ', 'f', 'i', 'l', 'e'}));
    EXPECT_TRUE(fs::exists(stored.toStdString()));
    EXPECT_EQ(registry().size(), 1u);
}

// Each check in turn: a missing source; a stored path absent from the registry; and a registered
// entry whose stored file is gone, which keeps its entry until removeFromHiddenFiles drops it.
TEST_F(HiddenFiles, FailuresWithTheirMessages) {
    EXPECT_EQ(failureOf([&] { hide(QString::fromStdString(dir.file("missing"))); }),
              "Exception: File does not exist");
    const QString original = make("f.txt", "f");
    hide(original);
    const QString stored = registry().front().first;
    const QString strayStored = AppPaths::storageFolder() + "/stray.hidden";
    writeFile(strayStored.toStdString(), std::string("stray"));
    EXPECT_EQ(failureOf([&] { show(strayStored); }),
              "Exception: Original file path not found in mapping");
    fs::remove(stored.toStdString());
    EXPECT_EQ(failureOf([&] { show(stored); }), "Exception: Secure file does not exist");
    EXPECT_EQ(registry().size(), 1u) << "the entry stays";
    finish(service.removeFromHiddenFiles(stored));
    EXPECT_TRUE(registry().empty());
}

// An older, unsealed form, base64-encoded JSON, can still be read; the next write stores the
// registry sealed under its passphrase, now with two entries. A value in neither form reads as an
// empty registry rather than an error.
TEST_F(HiddenFiles, UnsealedRegistryIsReadAndSealedOnTheNextWrite) {
    const QString json = R"({"/storage/x.hidden":"/home/u/x.txt"})";
    env.store.setString(keys::hiddenFilesConfig, QString::fromLatin1(json.toUtf8().toBase64()));
    const HiddenFilesMap hidden = registry();
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_EQ(hidden.front().second, "/home/u/x.txt");

    hide(make("y.txt", "y"));
    const auto sealed = SealedRecord::openFromPreferences(env.store, keys::hiddenFilesConfig,
                                                          passphrases::hiddenFiles);
    ASSERT_TRUE(sealed.has_value());
    EXPECT_EQ(sealed->size(), 2u);

    env.store.setString(keys::hiddenFilesConfig, "neither form");
    EXPECT_TRUE(registry().empty());
}

// The preferences path lies beneath a regular file, so the registry write fails; the hide fails
// with that error, and the file stays put while the storage folder stays empty.
TEST_F(HiddenFiles, AFailedRegistryWriteLeavesTheFileInPlace) {
    const QString original = make("keep.txt", "keep me");
    writeFile(dir.file("blocker"), std::string("a file where a folder should be"));
    TestServices blocked(dir.file("blocker/prefs.ini"));
    HiddenFilesService& service = blocked.services.hiddenFiles();
    EXPECT_NE(
        failureOf([&] { finish(service.hideFile(original)); }).find("Cannot write preferences"),
        std::string::npos);
    EXPECT_EQ(readFile(original.toStdString()).size(), 7u);
    EXPECT_TRUE(QDir(AppPaths::storageFolder()).isEmpty());
}

// The tmpfs volume is on a different file system from storage, so both directions must work across
// devices; the test skips when mounting is not possible.
TEST_F(HiddenFiles, MovesAcrossFileSystems) {
    TmpfsMount volume(dir.path() / "volume", "size=8m");
    if (!volume.mounted()) {
        GTEST_SKIP() << volume.reason();
    }
    const Bytes content = randomData(3'000'000);
    const std::string onVolume = (dir.path() / "volume" / "sub" / "data.bin").string();
    fs::create_directories(dir.path() / "volume" / "sub");
    writeFile(onVolume, content);
    hide(QString::fromStdString(onVolume));
    EXPECT_FALSE(fs::exists(onVolume));
    const QString stored = registry().front().first;
    EXPECT_EQ(readFile(stored.toStdString()), content);

    fs::remove_all(dir.path() / "volume" / "sub");
    // Restoring recreates sub, and afterwards the folder holds only data.bin, so no temporary file
    // is left behind.
    show(stored);
    EXPECT_EQ(readFile(onVolume), content);
    EXPECT_FALSE(fs::exists(stored.toStdString()));
    EXPECT_EQ(listFolder(dir.path() / "volume" / "sub"), std::vector<std::string>{"data.bin"});
}

namespace {

// Turns each outcome into "done" or its failure text, keeping the order of the outcomes.
std::vector<std::string>
failuresOf(const std::vector<selvarin::services::HiddenFileOutcome>& outcomes) {
    std::vector<std::string> texts;
    for (const auto& outcome : outcomes) {
        texts.push_back(outcome.done() ? "done" : outcome.failureText());
    }
    return texts;
}

} // namespace

// One outcome per file in the order given; only moved files keep an entry, and a file whose
// move fails stays where it was with its entry taken back.
TEST_F(HiddenFiles, ABatchHidesEachFileOnItsOwnTerms) {
    TmpfsMount volume(dir.path() / "volume", "size=1m");
    if (!volume.mounted()) {
        GTEST_SKIP() << volume.reason();
    }
    const std::string stuck = (dir.path() / "volume" / "stuck.txt").string();
    writeFile(stuck, std::string("cannot leave a read-only volume"));
    // Remounting read-only means stuck.txt cannot be moved out, so its entry in the batch must
    // fail.
    volume.remountReadOnly();
    const QString a = make("a.txt", "alpha");
    const QString b = make("sub/b.txt", "beta");
    // a appears twice: the first move takes it, so the second finds no file and fails with "does
    // not exist".
    const QStringList batch{a, dir.file("missing.txt").c_str(), QString::fromStdString(stuck), a,
                            b};

    // Progress counts finished files, so it never decreases and ends at the batch size, 5.
    std::vector<qsizetype> progress;
    const auto outcomes =
        finish(service.hideFiles(batch, [&](qsizetype done) { progress.push_back(done); }));
    const std::vector<std::string> failures = failuresOf(outcomes);
    ASSERT_EQ(failures.size(), 5u);
    EXPECT_EQ(failures[0], "done");
    EXPECT_EQ(failures[1], "Exception: File does not exist");
    EXPECT_NE(failures[2], "done");
    EXPECT_EQ(failures[3], "Exception: File does not exist") << "a path given twice moves once";
    EXPECT_EQ(failures[4], "done");
    EXPECT_EQ(progress.back(), 5);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));

    // Only the two files that moved are registered, and storage holds exactly two files; the stuck
    // file keeps all 31 of its bytes.
    const HiddenFilesMap hidden = registry();
    ASSERT_EQ(hidden.size(), 2u);
    EXPECT_EQ(hidden[0].second, a);
    EXPECT_EQ(hidden[1].second, b);
    EXPECT_EQ(readFile(hidden[0].first.toStdString()), Bytes({'a', 'l', 'p', 'h', 'a'}));
    EXPECT_FALSE(fs::exists(a.toStdString()));
    EXPECT_EQ(readFile(stuck).size(), 31u);
    EXPECT_EQ(QDir(AppPaths::storageFolder()).entryList(QDir::Files).size(), 2);
}

TEST_F(HiddenFiles, AStoppedBatchMovesNothingFurtherAndKeepsTheRestAsItWas) {
    const QStringList batch{make("a.txt", "a"), make("b.txt", "b"), make("c.txt", "c")};
    std::atomic_int asked = 0;
    // fetch_add returns the previous count, so the predicate is false on its first call and true
    // on every call after, which lets exactly one file move.
    const auto outcomes =
        finish(service.hideFiles(batch, {}, [&] { return asked.fetch_add(1) >= 1; }));
    EXPECT_EQ(failuresOf(outcomes),
              (std::vector<std::string>{"done", "Exception: Operation cancelled by user",
                                        "Exception: Operation cancelled by user"}));
    const HiddenFilesMap hidden = registry();
    ASSERT_EQ(hidden.size(), 1u);
    EXPECT_EQ(hidden[0].second, batch[0]);
    EXPECT_TRUE(fs::exists(batch[1].toStdString()));
    EXPECT_TRUE(fs::exists(batch[2].toStdString()));

    // Restoring stops the same way, and the files it did not move keep their entries.
    ASSERT_EQ(failuresOf(finish(service.hideFiles({batch[1], batch[2]}))),
              std::vector<std::string>(2, "done"));
    // The registry now holds all three files, in hiding order a, b, c.
    const HiddenFilesMap all = registry();
    ASSERT_EQ(all.size(), 3u);
    std::atomic_int restoreAsked = 0;
    // The same predicate restores only all[0], that is a; b and c stay hidden and keep their
    // entries.
    const auto restored = finish(service.showFiles({all[0].first, all[1].first, all[2].first}, {},
                                                   [&] { return restoreAsked.fetch_add(1) >= 1; }));
    EXPECT_EQ(failuresOf(restored),
              (std::vector<std::string>{"done", "Exception: Operation cancelled by user",
                                        "Exception: Operation cancelled by user"}));
    EXPECT_TRUE(fs::exists(batch[0].toStdString()));
    EXPECT_FALSE(fs::exists(batch[1].toStdString()));
    EXPECT_EQ(registry().size(), 2u);
}

TEST_F(HiddenFiles, ABatchRestoresEachFileOnItsOwnTerms) {
    const QStringList originals{make("a.txt", "a"), make("b.txt", "b"), make("c/c.txt", "c")};
    ASSERT_EQ(failuresOf(finish(service.hideFiles(originals))),
              std::vector<std::string>(3, "done"));
    const HiddenFilesMap hidden = registry();
    ASSERT_EQ(hidden.size(), 3u);
    // b's original place is now taken and c's folder is removed; bogus is never created or
    // registered.
    make("b.txt", "took its place");
    fs::remove_all(dir.path() / "c");
    const QString bogus = AppPaths::storageFolder() + "/nothing.hidden";

    std::vector<qsizetype> progress;
    const auto outcomes =
        finish(service.showFiles({hidden[0].first, hidden[1].first, hidden[2].first, bogus},
                                 [&](qsizetype done) { progress.push_back(done); }));
    // The recreated folder lets c come back; b is refused; bogus reports that its stored file is
    // missing.
    EXPECT_EQ(failuresOf(outcomes),
              (std::vector<std::string>{"done",
                                        "Exception: A file already exists at the original location",
                                        "done", "Exception: Secure file does not exist"}));
    EXPECT_EQ(progress.back(), 4);
    EXPECT_EQ(readFile(originals[0].toStdString()), Bytes{'a'});
    EXPECT_EQ(readFile(originals[2].toStdString()), Bytes{'c'});
    // 14 bytes is the length of "took its place", so the file at b's path is untouched.
    EXPECT_EQ(readFile(originals[1].toStdString()).size(), 14u);
    // Only b's entry and its stored file remain.
    const HiddenFilesMap left = registry();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].first, hidden[1].first);
    EXPECT_TRUE(fs::exists(hidden[1].first.toStdString()));
}
