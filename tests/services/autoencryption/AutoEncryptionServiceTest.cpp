/*
 * Tests the auto-encryption service, which watches listed folders, each with its own key, and
 * seals files that arrive there into ".encrypted" containers beside them. It can also delete
 * originals, and it keeps an activity log and a sealed configuration in the preferences store. The
 * AutoEncryption fixture builds TestServices with testTimings over a TempDir. Its helpers add
 * folders, start watching and wait for results: appears polls for a path, idle waits until the
 * service has no work, and settle pushes a marker file through so every earlier change has been
 * dealt with. TearDown requires idleness so no work outlives a test, and containers are checked by
 * opening them with AdvancedEncryptionService.
 */
#include "services/autoencryption/AutoEncryptionService.h"
#include "services/autoencryption/AutoEncryptionRecords.h"

#include "engine/base/EngineError.h"
#include "engine/format/AdvancedEncryptionService.h"
#include "records/PreferenceKeys.h"
#include "records/PreferencesStore.h"
#include "support/Eventually.h"
#include "support/TaskRunner.h"
#include "support/TestFiles.h"
#include "support/TestServices.h"

#include <algorithm>

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace selvarin::testing;
using selvarin::engine::AdvancedEncryptionService;
using selvarin::records::PreferencesStore;
using selvarin::services::AutoEncryptionService;
namespace fs = std::filesystem;
namespace keys = selvarin::records::keys;

namespace {

// True when key is the password that opens the container.
bool opensWith(const fs::path& container, const std::string& key) {
    return AdvancedEncryptionService::validatePassword(container.string(), key);
}

// timings can be passed in so a subclass can shorten them. dir is declared before env, so it
// already exists when the initialiser places prefs.ini in it.
class AutoEncryption : public ::testing::Test {
protected:
    explicit AutoEncryption(selvarin::services::Timings timings = testTimings())
        : env(dir.file("prefs.ini"), timings) {}

    TempDir dir;
    TestServices env;
    AutoEncryptionService& service = env.services.autoEncryption();

    void TearDown() override {
        // Waiting here keeps background encryption from running on after dir and env are
        // destroyed.
        ASSERT_TRUE(eventually([&] { return service.isIdle(); }));
    }

    fs::path folder(const std::string& name) {
        const fs::path path = dir.path() / name;
        fs::create_directories(path);
        return path;
    }

    // addFolder stores the path together with its key, and a second call for the same path keeps
    // the first key, as ConfigurationRoundTripAndRestartOnLoad shows.
    void watch(const fs::path& path, const std::string& key) {
        finish(
            service.addFolder(QString::fromStdString(path.string()), QString::fromStdString(key)));
    }

    // startWatching gives false when nothing could be watched, for example with no folders or only
    // missing ones.
    void start() { ASSERT_TRUE(finish(service.startWatching())); }

    void idle() {
        ASSERT_TRUE(eventually([&] { return service.isIdle(); }));
    }

    // Waits until every change made below the watched folder so far has reached the service and
    // been dealt with, however long that takes on a busy machine. The system reports a watch's
    // changes in order, so once a marker file made after them has been taken, the service has
    // heard of them all; once it is idle, it has dealt with them. The marker and its container
    // go again.
    void settle(const fs::path& watched) {
        // Each marker gets a new number, so a container left over from an earlier marker cannot be
        // mistaken for this one.
        const fs::path marker = watched / ("settle marker " + std::to_string(++m_markers));
        const fs::path container = marker.string() + ".encrypted";
        writeFile(marker.string(), std::string("marker"));
        ASSERT_TRUE(appears(container)) << "the marker was never taken";
        ASSERT_TRUE(eventually([&] { return service.isIdle(); }));
        // Errors are ignored because, with delete-original on, the service has already removed the
        // marker itself.
        std::error_code ignored;
        fs::remove(marker, ignored);
        fs::remove(container, ignored);
    }

    static bool appears(const fs::path& path) {
        return eventually([&] { return fs::exists(path); });
    }

    // Every log entry but the markers'.
    QStringList logs() {
        // Marker entries are dropped so that log counts and matches see only the activity under
        // test.
        QStringList lines = finish(service.getLogs());
        lines.removeIf([](const QString& line) { return line.contains("settle marker "); });
        return lines;
    }

private:
    int m_markers = 0;
};

bool anyEndsWith(const QStringList& lines, const QString& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const QString& l) { return l.endsWith(text); });
}

bool anyContains(const QStringList& lines, const QString& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const QString& l) { return l.contains(text); });
}

} // namespace

// data already has a/b when watching starts, so that file exercises existing subfolders; data2
// checks that each folder's own key is used.
TEST_F(AutoEncryption, FilesAtAnyDepthAndInNewSubfoldersUseTheirFoldersKey) {
    const fs::path data = folder("data");
    const fs::path data2 = folder("data2");
    fs::create_directories(data / "a" / "b");
    watch(data, "key of data");
    watch(data2, "key of data2");
    start();
    EXPECT_EQ(service.watchCount(), 2);

    writeFile((data / "a" / "b" / "deep.txt").string(), std::string("deep"));
    writeFile((data2 / "other.txt").string(), std::string("other"));
    // A folder and a file made at once: the file lands before the folder's watch exists.
    fs::create_directories(data / "new" / "inner");
    writeFile((data / "new" / "inner" / "early.txt").string(), std::string("early"));

    for (const auto& [container, key] : std::vector<std::pair<fs::path, std::string>>{
             {data / "a" / "b" / "deep.txt.encrypted", "key of data"},
             {data2 / "other.txt.encrypted", "key of data2"},
             {data / "new" / "inner" / "early.txt.encrypted", "key of data"}}) {
        // idle is waited for before opening, so the service has finished with the container when
        // it is checked.
        ASSERT_TRUE(appears(container)) << container;
        idle();
        EXPECT_TRUE(opensWith(container, key)) << container;
    }
    settle(data);
    EXPECT_FALSE(fs::exists(data / "new" / "inner.encrypted")) << "folders are not encrypted";
    EXPECT_TRUE(fs::exists(data / "a" / "b" / "deep.txt")) << "originals stay by default";
    // Log entries carry a bracketed time, so only the end of the line is compared.
    EXPECT_TRUE(anyEndsWith(logs(), "] File encrypted: deep.txt (new format)"));
}

TEST_F(AutoEncryption, NestedListedFoldersTakeTheFileOnceWithTheFirstFoldersKey) {
    const fs::path outer = folder("outer");
    const fs::path inner = folder("outer/inner");
    watch(outer, "outer key");
    start();
    // inner is added after watching has started, yet a file there is taken only once, with outer's
    // key, the first folder listed.
    watch(inner, "inner key");
    EXPECT_EQ(service.watchCount(), 2);
    writeFile((inner / "f.txt").string(), std::string("f"));
    ASSERT_TRUE(appears(inner / "f.txt.encrypted"));
    settle(inner);
    EXPECT_TRUE(opensWith(inner / "f.txt.encrypted", "outer key"));
    EXPECT_EQ(listFolder(inner), (std::vector<std::string>{"f.txt", "f.txt.encrypted"}));
}

TEST_F(AutoEncryption, SkipsContainersWorkingFilesAndFilesThatAreGoneOrAlreadyDone) {
    const fs::path data = folder("data");
    watch(data, "k");
    start();
    // c.bin sits outside the watched folder. Its container, sealed with the key "other", is copied
    // in under a plain name so it can only be recognised by its content.
    writeFile(dir.file("c.bin"), std::string("c"));
    const Bytes container =
        readFile(AdvancedEncryptionService::encryptFile(dir.file("c.bin"), {}, "other"));
    // Each of these is skipped: a name ending in ENCRYPTED in any case, the disguised container, a
    // .decrypting working file, a file that already has a container (the original stays), and a
    // file removed before it could be taken.
    writeFile((data / "upper.ENCRYPTED").string(), std::string("plain"));
    writeFile((data / "hidden-container.bin").string(), container);
    writeFile((data / "work.decrypting").string(), std::string("partial"));
    writeFile((data / "has.txt.encrypted").string(), std::string("x"));
    writeFile((data / "has.txt").string(), std::string("has"));
    writeFile((data / "brief.txt").string(), std::string("brief"));
    fs::remove(data / "brief.txt");
    writeFile((data / "plain.txt").string(), std::string("plain"));
    ASSERT_TRUE(appears(data / "plain.txt.encrypted"));
    idle();
    // A new file beside an existing container of its name gets a container of its own under the
    // next free name; the existing one is never replaced.
    ASSERT_TRUE(appears(data / "has (2).txt.encrypted"));
    settle(data);
    EXPECT_EQ(listFolder(data),
              (std::vector<std::string>{"has (2).txt.encrypted", "has.txt", "has.txt.encrypted",
                                        "hidden-container.bin", "plain.txt", "plain.txt.encrypted",
                                        "upper.ENCRYPTED", "work.decrypting"}));
    // The existing container keeps its single byte, so it was never overwritten.
    EXPECT_EQ(readFile((data / "has.txt.encrypted").string()), Bytes{'x'});
    EXPECT_TRUE(opensWith(data / "has (2).txt.encrypted", "k"));
    EXPECT_TRUE(anyEndsWith(logs(), "Encrypted version already exists for has.txt; encrypted to "
                                    "has (2).txt.encrypted"));
}

namespace {

// A settle delay that stops growing early, so that a writer's pauses outlast it and only the
// writer's open file keeps the file from being taken.
class AutoEncryptionOfShortSettle : public AutoEncryption {
protected:
    // settleDelay starts at 50 ms and can grow only to 100 ms.
    AutoEncryptionOfShortSettle()
        : AutoEncryption([] {
            selvarin::services::Timings timings = testTimings();
            timings.settleDelay = std::chrono::milliseconds(50);
            timings.longestSettleDelay = std::chrono::milliseconds(100);
            return timings;
        }()) {}
};

} // namespace

TEST_F(AutoEncryptionOfShortSettle, DeletesTheOriginalOnlyOnceASlowWriterHasFinished) {
    const fs::path data = folder("data");
    watch(data, "k");
    finish(service.setDeleteOriginal(true));
    start();
    const fs::path file = data / "slow.log";
    // Pauses of three times the longest settle delay: the service looks at the file while its
    // writer still has it open, each time. (Pacing only: a shorter pause tests less, and no
    // pause changes what must hold.)
    const auto pause = static_cast<int>(3 * env.services.timings().longestSettleDelay.count());
    std::string written;
    {
        std::ofstream out(file, std::ios::binary);
        for (int piece = 0; piece < 4; ++piece) {
            const std::string text = "piece " + std::to_string(piece) + "\n";
            out << text << std::flush;
            written += text;
            QTest::qWait(pause);
        }
    }
    ASSERT_TRUE(appears(data / "slow.log.encrypted"));
    idle();
    EXPECT_FALSE(fs::exists(file));
    const fs::path container = data / "slow.log.encrypted";
    // The container is moved out of the watched folder before decrypting, so the decrypted copy
    // lands outside it and is not taken again.
    fs::rename(container, dir.path() / "slow.log.encrypted");
    (void)AdvancedEncryptionService::decryptFile((dir.path() / "slow.log.encrypted").string(), {},
                                                 "k");
    // The plain text holds all four pieces, so the file was sealed only after its writer closed
    // it, and only then was the original deleted.
    EXPECT_EQ(readFile((dir.path() / "slow.log").string()), Bytes(written.begin(), written.end()));
    EXPECT_TRUE(anyEndsWith(logs(), "] Original file deleted: slow.log"));
}

TEST_F(AutoEncryption, ABusyFileWaitsForItsNextChangeAndAFailedOneIsLoggedOnce) {
    const fs::path data = folder("data");
    watch(data, "k");
    start();
    // Another operation holds the file's working file: busy, not failed.
    const fs::path busy = data / "busy.txt";
    // An exclusive flock held on the file's .encrypting working file makes the service treat
    // busy.txt as in use by another operation.
    const int lock = ::open((busy.string() + ".encrypting").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    writeFile(busy.string(), std::string("busy"));
    // A name one working-file suffix too long for the file system fails on every try.
    const fs::path failing = data / (std::string(250, 'n') + ".txt");
    writeFile(failing.string(), std::string("fails"));
    // Neither a FIFO nor anything made after it holds up the rest, and a FIFO is not logged.
    ASSERT_EQ(::mkfifo((data / "pipe").c_str(), 0600), 0);
    writeFile((data / "after.txt").string(), std::string("after"));
    ASSERT_TRUE(appears(data / "after.txt.encrypted"));
    idle();
    // Each rewrite is followed by a settle, so each one is a separate attempt, yet the failure is
    // logged only once.
    for (int touch = 0; touch < 3; ++touch) {
        writeFile(failing.string(), std::string("fails again ") + std::to_string(touch));
        settle(data); // each change tried on its own
    }

    const QStringList log = logs();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const QString& l) { return l.contains("Error encrypting file:"); }),
              1)
        << log.join('\n').toStdString();
    EXPECT_FALSE(anyContains(log, "pipe"));
    EXPECT_FALSE(fs::exists(data / "busy.txt.encrypted"));

    ::close(lock);
    // The working file is removed, so a leftover copy of it does not block the next attempt.
    fs::remove(busy.string() + ".encrypting");
    writeFile(busy.string(), std::string("busy, now finished")); // its next change
    ASSERT_TRUE(appears(data / "busy.txt.encrypted"));
    idle();
    EXPECT_TRUE(opensWith(data / "busy.txt.encrypted", "k"));
}

TEST_F(AutoEncryption, ManyFilesDroppedAtOnceAreEachEncryptedOnce) {
    const fs::path data = folder("data");
    watch(data, "k");
    start();
    constexpr int count = 300;
    for (int i = 0; i < count; ++i) {
        writeFile((data / ("f" + std::to_string(i))).string(), std::string(100, 'x'));
    }
    // Each file gains exactly one container, so 300 files give 600 entries; up to 120 s is allowed
    // on a slow machine.
    ASSERT_TRUE(eventually([&] { return listFolder(data).size() == 2 * count; }, 120'000));
    idle();
    EXPECT_EQ(listFolder(data).size(), 2u * count);
    const QStringList log = logs();
    // 300 encryption entries plus the start entry exceed logCapacity, so the log is full and keeps
    // only its newest entries.
    EXPECT_EQ(log.size(), AutoEncryptionService::logCapacity);
    EXPECT_FALSE(anyContains(log, "Error"));
}

TEST_F(AutoEncryption, ConfigurationRoundTripAndRestartOnLoad) {
    const fs::path data = folder("data");
    watch(data, "secret folder key");
    watch(data, "a second key is ignored");
    finish(service.setEncryptExistingFiles(true));
    start();
    const Bytes prefs = readFile(dir.file("prefs.ini"));
    const std::string secret = "secret folder key";
    // The raw preference bytes are searched for the key, which must be stored only in sealed form.
    EXPECT_EQ(std::search(prefs.begin(), prefs.end(), secret.begin(), secret.end()), prefs.end())
        << "keys are never stored in clear";

    // The process ends while watching; a file arrives while nothing watches; the next start
    // (loading the stored running state) takes it.
    finish(service.shutdown());
    writeFile((data / "existing.txt").string(), std::string("e"));
    // The stored state says watching was running, so loading restarts it. With
    // encryptExistingFiles set, the file that arrived while nothing watched is taken during the
    // start.
    finish(service.loadConfig());
    EXPECT_TRUE(service.isRunning());
    EXPECT_EQ(service.folders(), QStringList{QString::fromStdString(data.string())});
    EXPECT_TRUE(service.encryptExistingFiles());
    // This is checked without waiting, so the restart's pass over existing files must be complete
    // when loadConfig finishes.
    EXPECT_TRUE(fs::exists(data / "existing.txt.encrypted"));
    EXPECT_TRUE(opensWith(data / "existing.txt.encrypted", "secret folder key"));
    const QStringList log = logs();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const QString& l) {
                                // Two start entries: the first start and the restart caused by
                                // loading.
                                return l.endsWith("Auto encryption started for 1 folder(s)");
                            }),
              2);
    // Loading the same configuration again leaves watching as it is.
    finish(service.loadConfig());
    const QStringList again = logs();
    EXPECT_EQ(std::count_if(again.begin(), again.end(),
                            [](const QString& l) {
                                return l.endsWith("Auto encryption started for 1 folder(s)");
                            }),
              2);
    // Entries begin with a bracketed local time in the form [yyyy/MM/dd hh:mm:ss].
    EXPECT_TRUE(QRegularExpression(R"(^\[\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\] )")
                    .match(log.front())
                    .hasMatch())
        << log.front().toStdString();

    // A damaged record loads as the defaults and stays as it was.
    env.store.setString(keys::autoEncryptionConfig, "damaged");
    finish(service.loadConfig());
    EXPECT_FALSE(service.isRunning());
    EXPECT_TRUE(service.folders().isEmpty());
    // The damaged text stays in the store, while the service falls back to its defaults.
    EXPECT_EQ(env.store.getString(keys::autoEncryptionConfig), QString("damaged"));
}

TEST_F(AutoEncryption, StartNeedsFoldersAndKeysAndTheLogKeepsTheNewestHundred) {
    // With no folders listed, starting fails and the service stays stopped.
    EXPECT_FALSE(finish(service.startWatching()));
    EXPECT_FALSE(service.isRunning());
    for (int i = 0; i < 105; ++i) {
        finish(service.setDeleteOriginal(i % 2 == 0));
    }
    const QStringList log = logs();
    // 105 entries are written and 100 kept, so the first five are dropped. The oldest kept entry
    // comes from i = 5, which is odd, so delete-original is false there; the newest comes from i =
    // 104, which is even.
    ASSERT_EQ(log.size(), 100);
    EXPECT_TRUE(log.front().endsWith("Original files will be preserved")) << "entry 6 of 105";
    EXPECT_TRUE(log.back().endsWith("Original files will be deleted after encryption"));
}

namespace {

// How a case changes the watched tree once watching runs.
struct NewFileCase {
    const char* what;
    // Each act is given the watched folder and a folder outside the tree, to move files in from.
    std::function<void(const fs::path& data, const fs::path& outside)> act;
    std::vector<std::string> containers; // that must exist afterwards, below data
    // Paths below data that must still be missing after settle.
    std::vector<std::string> noContainers;
};

void renameOver(const fs::path& from, const fs::path& to) {
    // ::rename replaces an existing target in a single step, as the editor-style save below
    // depends on.
    ASSERT_EQ(::rename(from.c_str(), to.c_str()), 0);
}

} // namespace

TEST_F(AutoEncryption, OnlyFilesThatCameInAfterTheStartAreTaken) {
    const fs::path data = folder("data");
    const fs::path outside = folder("outside");
    // These files exist before watching starts, so the later changes to them test what counts as
    // new.
    for (const char* old : {"touched.txt", "appended.txt", "chmodded.txt", "edited.txt",
                            "saved.txt", "sub/old in sub.txt"}) {
        fs::create_directories((data / old).parent_path());
        writeFile((data / old).string(), std::string("old content"));
    }
    writeFile((outside / "moved in.txt").string(), std::string("from outside"));
    watch(data, "k");
    // Set explicitly so saved.txt stays and its content can be compared with the container's.
    finish(service.setDeleteOriginal(false));
    start();

    // Taken: files that are created, moved in, or renamed from a temporary name, under their final
    // name only and without a "(2)" copy, plus an atomic save over an old file. Not taken:
    // touching, appending, chmod, in-place edits, and old files whose folder was renamed.
    const std::vector<NewFileCase> cases = {
        {"created after start",
         [](const fs::path& d, const fs::path&) { writeFile((d / "created.txt").string(), "c"); },
         {"created.txt.encrypted"},
         {}},
        {"moved in from outside the tree",
         [](const fs::path& d, const fs::path& o) {
             renameOver(o / "moved in.txt", d / "moved in.txt");
         },
         {"moved in.txt.encrypted"},
         {}},
        {"a download's temporary name renamed within the tree",
         [](const fs::path& d, const fs::path&) {
             writeFile((d / "download.bin.part").string(), "downloaded");
             renameOver(d / "download.bin.part", d / "download.bin");
         },
         {"download.bin.encrypted"},
         {"download.bin.part.encrypted", "download (2).bin.encrypted"}},
        {"rsync's hidden temporary name renamed within the tree",
         [](const fs::path& d, const fs::path&) {
             writeFile((d / ".synced.txt.a1B2c3").string(), "synced");
             renameOver(d / ".synced.txt.a1B2c3", d / "synced.txt");
         },
         {"synced.txt.encrypted"},
         {".synced.txt.a1B2c3.encrypted"}},
        {"an old file touched",
         [](const fs::path& d, const fs::path&) {
             ASSERT_EQ(::utimensat(AT_FDCWD, (d / "touched.txt").c_str(), nullptr, 0), 0);
         },
         {},
         {"touched.txt.encrypted"}},
        {"an old file appended to",
         [](const fs::path& d, const fs::path&) {
             std::ofstream((d / "appended.txt"), std::ios::app) << " and more";
         },
         {},
         {"appended.txt.encrypted"}},
        {"an old file chmod'ed",
         [](const fs::path& d, const fs::path&) {
             fs::permissions(d / "chmodded.txt", fs::perms::owner_read | fs::perms::owner_write);
         },
         {},
         {"chmodded.txt.encrypted"}},
        {"an old file edited in place",
         [](const fs::path& d, const fs::path&) {
             std::fstream file(d / "edited.txt", std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(0);
             file << "NEW";
         },
         {},
         {"edited.txt.encrypted"}},
        {"a subfolder of old files renamed within the tree",
         [](const fs::path& d, const fs::path&) { renameOver(d / "sub", d / "renamed sub"); },
         {},
         {"renamed sub/old in sub.txt.encrypted", "sub/old in sub.txt.encrypted"}},
        {"an old file replaced by an editor's atomic save",
         [](const fs::path& d, const fs::path&) {
             writeFile((d / ".saved.txt.swp").string(), "saved anew");
             renameOver(d / ".saved.txt.swp", d / "saved.txt");
         },
         {"saved.txt.encrypted"},
         {".saved.txt.swp.encrypted"}},
    };
    // All the changes are made before anything is checked, so the cases run alongside one another
    // as they would in real use.
    for (const NewFileCase& c : cases) {
        c.act(data, outside);
    }
    for (const NewFileCase& c : cases) {
        for (const std::string& container : c.containers) {
            EXPECT_TRUE(appears(data / container)) << c.what;
        }
    }
    settle(data); // anything wrongly taken has been taken by now

    for (const NewFileCase& c : cases) {
        for (const std::string& container : c.noContainers) {
            EXPECT_FALSE(fs::exists(data / container)) << c.what << ": " << container;
        }
    }
    Bytes saved = readFile((data / "saved.txt").string());
    EXPECT_EQ(std::string(saved.begin(), saved.end()), "saved anew");
    fs::rename(data / "saved.txt.encrypted", outside / "saved.txt.encrypted");
    (void)AdvancedEncryptionService::decryptFile((outside / "saved.txt.encrypted").string(), {},
                                                 "k");
    saved = readFile((outside / "saved.txt").string());
    // The container holds the saved content, not the old content it replaced.
    EXPECT_EQ(std::string(saved.begin(), saved.end()), "saved anew") << "the new content";
}

TEST_F(AutoEncryption, AfterDroppedEventsOnlyFilesNotThereAtStartAreTaken) {
    const fs::path data = folder("data");
    writeFile((data / "old a.txt").string(), std::string("a"));
    writeFile((data / "old b.txt").string(), std::string("b"));
    watch(data, "k");
    start();
    // More change events than the system queues, before the watcher can read any: the queue
    // overflows, and the file made then is only found by looking at the whole tree again.
    std::ifstream limitFile("/proc/sys/fs/inotify/max_queued_events");
    // 16384 is used if the limit cannot be read.
    int limit = 16384;
    limitFile >> limit;
    // limit/2 + 11 passes with two chmods each exceed the limit; with 16384 that is 8203 passes
    // and 16406 events.
    for (int i = 0; i <= limit / 2 + 10; ++i) {
        for (const char* name : {"old a.txt", "old b.txt"}) {
            ASSERT_EQ(::chmod((data / name).c_str(), (i % 2) ? 0600 : 0644), 0);
        }
    }
    writeFile((data / "new.txt").string(), std::string("new"));
    ASSERT_TRUE(appears(data / "new.txt.encrypted"));
    settle(data);

    // After the rescan, only new.txt is taken, because the old files were already there at start.
    EXPECT_EQ(listFolder(data),
              (std::vector<std::string>{"new.txt", "new.txt.encrypted", "old a.txt", "old b.txt"}));
}

TEST_F(AutoEncryption, AFileWrittenInBurstsWithOriginalsDeletedLeavesNoPlainText) {
    const fs::path data = folder("data");
    watch(data, "k");
    finish(service.setDeleteOriginal(true));
    start();
    const fs::path file = data / "burst.log";
    // With delete-original on, the first write is sealed and the original removed before the same
    // name is written again.
    writeFile(file.string(), std::string("first burst"));
    ASSERT_TRUE(appears(data / "burst.log.encrypted"));
    ASSERT_TRUE(eventually([&] { return !fs::exists(file); }));
    writeFile(file.string(), std::string("second burst")); // re-creates it
    // The rewritten file is a new file, and since burst.log.encrypted exists its container gets
    // the next free name.
    ASSERT_TRUE(appears(data / "burst (2).log.encrypted"));
    ASSERT_TRUE(eventually([&] { return !fs::exists(file); }));
    settle(data);
    EXPECT_EQ(listFolder(data),
              (std::vector<std::string>{"burst (2).log.encrypted", "burst.log.encrypted"}));
    const fs::path out = folder("out");
    for (const auto& [container, text] : std::vector<std::pair<std::string, std::string>>{
             {"burst.log.encrypted", "first burst"}, {"burst (2).log.encrypted", "second burst"}}) {
        // Moved out of the watched folder before decrypting, so the plain copies are not taken
        // again.
        fs::rename(data / container, out / container);
        const std::string plain =
            AdvancedEncryptionService::decryptFile((out / container).string(), {}, "k");
        const Bytes content = readFile(plain);
        EXPECT_EQ(std::string(content.begin(), content.end()), text);
    }
}

TEST_F(AutoEncryption, StopDropsWaitingFilesAndCancelsTheEncryptionInHand) {
    const fs::path data = folder("data");
    watch(data, "k");
    finish(service.setDeleteOriginal(true));
    start();
    // Large enough (and sparse, so made at once) that its encryption still runs when Stop comes.
    const fs::path large = data / "large.bin";
    std::ofstream(large, std::ios::binary) << "start";
    // A 4 GiB sparse file is created at once but takes long enough to encrypt that the work is
    // still running when Stop comes.
    fs::resize_file(large, std::uintmax_t{4} << 30);
    // The .encrypting working file shows that encryption of the large file has begun.
    ASSERT_TRUE(eventually([&] { return fs::exists(data / "large.bin.encrypting"); }));
    // Still inside its settle delay when Stop comes, so it must be dropped rather than taken.
    writeFile((data / "settling.txt").string(), std::string("settling"));
    finish(service.stopWatching());
    EXPECT_TRUE(service.isIdle());
    // Whatever was still running has ended and said so.
    env.services.pools().watchedFiles()->waitForDone();
    ASSERT_TRUE(afterPostedEvents());
    EXPECT_EQ(listFolder(data), (std::vector<std::string>{"large.bin", "settling.txt"}))
        << "nothing taken after Stop; the working file is gone and the original kept";
}

TEST_F(AutoEncryption, LinksAndTheProgramsOwnFoldersAreNeverTaken) {
    const fs::path home = folder("home");
    const fs::path documents = folder("home/Documents");
    const QByteArray savedHome = qgetenv("HOME");
    // HOME is pointed at the test's home so that Documents/secure_storage inside it is treated as
    // the program's own folder.
    qputenv("HOME", QByteArray::fromStdString(home.string()));
    const fs::path elsewhere = folder("elsewhere");
    writeFile((elsewhere / "outside.txt").string(), std::string("outside"));
    // A link to a folder outside the tree, whose files must never be taken.
    fs::create_directory_symlink(elsewhere, documents / "dirlink");
    writeFile((documents / "existing.txt").string(), std::string("existing"));
    fs::create_symlink(documents / "existing.txt", documents / "filelink.txt");
    fs::create_directories(documents / "secure_storage");
    writeFile((documents / "secure_storage" / "old hidden").string(), std::string("h"));
    // The folder is given as a link: watched at its target, its key found under the given path.
    const fs::path linkedRoot = dir.path() / "docs link";
    fs::create_directory_symlink(documents, linkedRoot);
    // The folder is given through a link, so watching happens at its target while the key is found
    // under the path as given.
    watch(linkedRoot, "k");
    finish(service.setEncryptExistingFiles(true));
    finish(service.setDeleteOriginal(true));
    start();
    // encryptExistingFiles is on, so existing.txt is taken during start, with no waiting.
    EXPECT_TRUE(fs::exists(documents / "existing.txt.encrypted"));
    EXPECT_TRUE(opensWith(documents / "existing.txt.encrypted", "k"));

    writeFile((documents / "new.txt").string(), std::string("new"));
    writeFile((documents / "secure_storage" / "just hidden").string(), std::string("hidden"));
    fs::create_symlink(documents / "new.txt", documents / "new link.txt");
    writeFile((elsewhere / "also outside.txt").string(), std::string("outside"));
    ASSERT_TRUE(appears(documents / "new.txt.encrypted"));
    settle(documents);

    // HOME is restored once settle has run, before the remaining checks.
    qputenv("HOME", savedHome);
    EXPECT_TRUE(opensWith(documents / "new.txt.encrypted", "k"));
    EXPECT_EQ(listFolder(elsewhere), (std::vector<std::string>{"also outside.txt", "outside.txt"}));
    EXPECT_EQ(listFolder(documents / "secure_storage"),
              (std::vector<std::string>{"just hidden", "old hidden"}));
    // Neither the old nor the new link to a file gets a container.
    EXPECT_FALSE(fs::exists(documents / "filelink.txt.encrypted"));
    EXPECT_FALSE(fs::exists(documents / "new link.txt.encrypted"));
}

TEST_F(AutoEncryption, NothingToWatchLeavesTheStateInactiveAndANameThatIsNotUtf8IsLogged) {
    // The folder does not exist, so nothing can be watched and starting fails.
    watch(dir.path() / "missing", "k");
    EXPECT_FALSE(finish(service.startWatching()));
    EXPECT_FALSE(service.isRunning());
    finish(service.removeFolder(QString::fromStdString((dir.path() / "missing").string())));

    const fs::path data = folder("data");
    watch(data, "k");
    start();
    // The bytes \xff\xfe make the name invalid as UTF-8; the file is reported in the log instead
    // of being taken.
    writeFile((data / "bad \xff\xfe name.txt").string(), std::string("x"));
    EXPECT_TRUE(eventually([&] { return anyContains(logs(), "File name is not valid UTF-8"); }));
}

TEST_F(AutoEncryption, ChangesStartFromTheStoredRecordNotFromTheServicesCopy) {
    using selvarin::services::AutoEncryptionConfig;
    using selvarin::services::AutoEncryptionRecords;
    const QString one = QString::fromStdString(folder("one").string());
    const QString two = QString::fromStdString(folder("two").string());
    const QString three = QString::fromStdString(folder("three").string());
    watch(one.toStdString(), "key one");
    // Another process adds a folder while this service holds its copy.
    AutoEncryptionRecords records(env.store);
    records.changeConfig([&](AutoEncryptionConfig& config) {
        config.folders.push_back(two);
        config.folderKeys.emplace_back(two, "key two");
        return true;
    });
    // The service's own change starts from the stored record, so the folder added through records
    // survives and the service's copy picks it up.
    finish(service.setDeleteOriginal(true));
    std::optional<AutoEncryptionConfig> stored = records.loadConfig();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->folders, (QStringList{one, two}));
    EXPECT_EQ(stored->folderKeys.size(), 2u);
    EXPECT_TRUE(stored->deleteOriginal);
    EXPECT_EQ(service.folders(), (QStringList{one, two})) << "the copy follows the record";

    // ...and removes one: a later change here does not bring it back.
    records.changeConfig([&](AutoEncryptionConfig& config) {
        config.folders.removeAll(one);
        std::erase_if(config.folderKeys, [&](const auto& entry) { return entry.first == one; });
        return true;
    });
    watch(three.toStdString(), "key three");
    stored = records.loadConfig();
    EXPECT_EQ(stored->folders, (QStringList{two, three}));
    EXPECT_EQ(stored->folderKeys,
              (std::vector<std::pair<QString, QString>>{{two, "key two"}, {three, "key three"}}));
}

TEST_F(AutoEncryption, ADamagedConfigurationRefusesChangesAndADamagedLogNeverStopsWatching) {
    const fs::path data = folder("data");
    watch(data, "data key");
    const QString sealed = *env.store.getString(keys::autoEncryptionConfig);
    // Cutting the sealed text in half leaves a record that cannot be opened.
    const QString damaged = sealed.left(sealed.size() / 2);
    env.store.setString(keys::autoEncryptionConfig, damaged);
    finish(service.loadConfig());
    ASSERT_TRUE(service.configProblem().has_value());
    // The problem text names the preferences file, so the user can find the damaged record.
    EXPECT_TRUE(service.configProblem()->contains(QString::fromStdString(dir.file("prefs.ini"))));
    for (const auto& change : std::vector<std::function<QCoro::Task<void>()>>{
             [&] { return service.addFolder("/elsewhere", "k"); },
             [&] { return service.removeFolder(QString::fromStdString(data.string())); },
             [&] { return service.setEncryptExistingFiles(true); },
             [&] { return service.stopWatching(); }}) {
        // Each change fails with FileSystemError instead of writing over the damaged record, which
        // stays byte for byte as it was.
        EXPECT_THROW(finish(change()), selvarin::engine::FileSystemError);
        EXPECT_EQ(env.store.getString(keys::autoEncryptionConfig), damaged);
    }
    EXPECT_FALSE(finish(service.startWatching())) << "nothing listed after a failed load";

    // The configuration put back; a log that is not a list of text is kept and not added to.
    env.store.setString(keys::autoEncryptionConfig, sealed);
    finish(service.loadConfig());
    EXPECT_FALSE(service.configProblem().has_value());
    {
        // The log key is appended straight to the ini file, going around the store, so it holds a
        // byte array where a list of text is read.
        std::ofstream(dir.file("prefs.ini"), std::ios::app)
            << "auto_encryption_log=@ByteArray(not a list)\n";
    }
    const QVariant before = [&] {
        QVariant raw;
        env.store.read([&](const selvarin::records::PreferencesValues& values) {
            raw = values.raw(keys::autoEncryptionLog);
        });
        return raw;
    }();
    // Confirms the store reads the appended value as a QByteArray, the type the log check rejects.
    ASSERT_EQ(before.typeId(), QMetaType::QByteArray);
    ::testing::internal::CaptureStdout();
    start();
    writeFile((data / "new.txt").string(), std::string("new"));
    // The result is kept in a variable rather than asserted, so the capture is always ended before
    // any check can return early.
    const bool encrypted = appears(data / "new.txt.encrypted");
    idle();
    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(encrypted) << "a damaged log never stops a watch";
    // The logging failure is printed to the console while the file is still encrypted.
    EXPECT_NE(console.find("Error logging activity: FileSystemException: The auto-encryption log"),
              std::string::npos)
        << console;
    EXPECT_THROW(finish(service.listLogsOrThrow()), selvarin::engine::FileSystemError);
    // getLogs gives an empty list for the damaged log, while listLogsOrThrow raises the error.
    EXPECT_TRUE(logs().isEmpty());
    finish(service.clearLogs());
    finish(service.stopWatching());
    // clearLogs writes a fresh empty log, so stopping adds its entry and the log holds exactly
    // that one.
    EXPECT_EQ(logs().size(), 1) << "a cleared log is written afresh";
}
