/*
 * Tests the process-wide auto-encryption service: folders are watched for new files, each file is
 * sealed into a ".encrypted" container with the key of the folder listed first that holds it,
 * originals are optionally deleted, and configuration and log live in the shared preferences
 * store. The fixture points that store at a fresh file in a temporary folder and then resets the
 * single service instance through its own methods, since every test shares it. Most tests add
 * folders, start watching, write files, then wait with appears for a container followed by
 * waitUntilIdle before checking contents, folder listings and log lines. Others change the stored
 * record behind the service's back to check how it merges, rejects or keeps damaged data.
 */
#include "services/AutoEncryptionService.h"
#include "services/AutoEncryptionRecords.h"

#include "engine/AdvancedEncryptionService.h"
#include "engine/EngineError.h"
#include "records/PreferenceKeys.h"
#include "records/PreferencesStore.h"
#include "support/TaskRunner.h"
#include "support/TestFiles.h"

#include <algorithm>

#include <QFile>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <unistd.h>

using namespace selvarin::testing;
using selvarin::engine::AdvancedEncryptionService;
using selvarin::records::PreferencesStore;
using selvarin::services::AutoEncryptionService;
namespace fs = std::filesystem;
namespace keys = selvarin::records::keys;

namespace {

// The upper bound, in milliseconds, for each polling wait; it is reached only when a test is
// failing.
constexpr int patienceMs = 20'000;

// True when the key opens the container, using the engine's password check on the file.
bool opensWith(const fs::path& container, const std::string& key) {
    return AdvancedEncryptionService::validatePassword(container.string(), key);
}

class AutoEncryption : public ::testing::Test {
protected:
    TempDir dir;
    AutoEncryptionService& service = AutoEncryptionService::instance();

    // The store is switched to this test's file first, so that the clean-up writes below land
    // there and not in an earlier test's file.
    void SetUp() override {
        PreferencesStore::useSharedFile(QString::fromStdString(dir.file("prefs.ini")));
        // The service lives for the whole process: start every test from a clean slate.
        for (const QString& folder : service.folders()) {
            finish(service.removeFolder(folder));
        }
        finish(service.setDeleteOriginal(false));
        finish(service.setEncryptExistingFiles(false));
        finish(service.stopWatching());
        finish(service.clearLogs());
    }

    // Waiting for idle keeps work started by this test from running into the next test's temporary
    // folder.
    void TearDown() override { waitUntilIdle(); }

    fs::path folder(const std::string& name) {
        const fs::path path = dir.path() / name;
        fs::create_directories(path);
        return path;
    }

    void watch(const fs::path& path, const std::string& key) {
        finish(
            service.addFolder(QString::fromStdString(path.string()), QString::fromStdString(key)));
    }

    // A failed ASSERT inside this helper returns only from the helper, not from the calling test.
    void start() { ASSERT_TRUE(finish(service.startWatching())); }

    void waitUntilIdle() {
        // A new file is only looked at after the settle delay; wait past it, then for the work.
        QTest::qWait(AutoEncryptionService::settleDelayMs / 2);
        ASSERT_TRUE(QTest::qWaitFor([&] { return service.isIdle(); }, patienceMs));
    }

    static bool appears(const fs::path& path) {
        return QTest::qWaitFor([&] { return fs::exists(path); }, patienceMs);
    }

    QStringList logs() { return finish(service.getLogs()); }
};

// Log lines begin with a bracketed timestamp, so matching the end of a line checks the message
// alone.
bool anyEndsWith(const QStringList& lines, const QString& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const QString& l) { return l.endsWith(text); });
}

bool anyContains(const QStringList& lines, const QString& text) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const QString& l) { return l.contains(text); });
}

} // namespace

// Covers a file two levels down, a file in a second watched folder with its own key, and a file
// written into a subfolder created in the same moment; each container must open with its own
// folder's key.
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

    // Each container is checked only after the service is idle, so validation never reads a
    // half-written file.
    for (const auto& [container, key] : std::vector<std::pair<fs::path, std::string>>{
             {data / "a" / "b" / "deep.txt.encrypted", "key of data"},
             {data2 / "other.txt.encrypted", "key of data2"},
             {data / "new" / "inner" / "early.txt.encrypted", "key of data"}}) {
        ASSERT_TRUE(appears(container)) << container;
        waitUntilIdle();
        EXPECT_TRUE(opensWith(container, key)) << container;
    }
    waitUntilIdle();
    // Subfolders get no container, and with deletion off the originals remain.
    EXPECT_FALSE(fs::exists(data / "new" / "inner.encrypted")) << "folders are not encrypted";
    EXPECT_TRUE(fs::exists(data / "a" / "b" / "deep.txt")) << "originals stay by default";
    EXPECT_TRUE(anyEndsWith(logs(), "] File encrypted: deep.txt (new format)"));
}

// The inner folder is listed after watching has started, and both watches are active; its file is
// sealed once, with the outer folder's key, leaving just the original and one container.
TEST_F(AutoEncryption, NestedListedFoldersTakeTheFileOnceWithTheFirstFoldersKey) {
    const fs::path outer = folder("outer");
    const fs::path inner = folder("outer/inner");
    watch(outer, "outer key");
    start();
    watch(inner, "inner key");
    EXPECT_EQ(service.watchCount(), 2);
    writeFile((inner / "f.txt").string(), std::string("f"));
    ASSERT_TRUE(appears(inner / "f.txt.encrypted"));
    waitUntilIdle();
    EXPECT_TRUE(opensWith(inner / "f.txt.encrypted", "outer key"));
    EXPECT_EQ(listFolder(inner), (std::vector<std::string>{"f.txt", "f.txt.encrypted"}));
}

// Only plain.txt is sealed. The service leaves alone upper.ENCRYPTED, whose suffix is matched
// ignoring case, a real container under a ".bin" name, a ".decrypting" working file, has.txt,
// whose container already exists, and brief.txt, removed before it could be taken.
TEST_F(AutoEncryption, SkipsContainersWorkingFilesAndFilesThatAreGoneOrAlreadyDone) {
    const fs::path data = folder("data");
    watch(data, "k");
    start();
    // The container is made outside the watched folder with another key and copied in under a
    // plain name, so it can only be recognised by its content.
    writeFile(dir.file("c.bin"), std::string("c"));
    const Bytes container =
        readFile(AdvancedEncryptionService::encryptFile(dir.file("c.bin"), {}, "other"));
    writeFile((data / "upper.ENCRYPTED").string(), std::string("plain"));
    writeFile((data / "hidden-container.bin").string(), container);
    writeFile((data / "work.decrypting").string(), std::string("partial"));
    writeFile((data / "has.txt.encrypted").string(), std::string("x"));
    writeFile((data / "has.txt").string(), std::string("has"));
    writeFile((data / "brief.txt").string(), std::string("brief"));
    fs::remove(data / "brief.txt");
    writeFile((data / "plain.txt").string(), std::string("plain"));
    ASSERT_TRUE(appears(data / "plain.txt.encrypted"));
    waitUntilIdle();
    EXPECT_EQ(listFolder(data),
              (std::vector<std::string>{"has.txt", "has.txt.encrypted", "hidden-container.bin",
                                        "plain.txt", "plain.txt.encrypted", "upper.ENCRYPTED",
                                        "work.decrypting"}));
}

// Pauses run 700, 1400, 700, 1400, 700 and 1400 ms, about 6.3 s in all. The decrypted bytes must
// equal all six pieces, showing that the file was taken only after the writer finished, and the
// original must be gone.
TEST_F(AutoEncryption, DeletesTheOriginalOnlyOnceASlowWriterHasFinished) {
    const fs::path data = folder("data");
    watch(data, "k");
    finish(service.setDeleteOriginal(true));
    start();
    const fs::path file = data / "slow.log";
    std::string written;
    {
        std::ofstream out(file, std::ios::binary);
        for (int piece = 0; piece < 6; ++piece) {
            const std::string text = "piece " + std::to_string(piece) + "\n";
            out << text << std::flush;
            written += text;
            QTest::qWait(700); // longer pauses than a settle delay between some pieces
            if (piece % 2 == 1) {
                QTest::qWait(700);
            }
        }
    }
    ASSERT_TRUE(appears(data / "slow.log.encrypted"));
    waitUntilIdle();
    EXPECT_FALSE(fs::exists(file));
    const fs::path container = data / "slow.log.encrypted";
    // The container is moved out of the watched folder before decrypting, so the plaintext it
    // writes is not picked up as a new file.
    fs::rename(container, dir.path() / "slow.log.encrypted");
    (void)AdvancedEncryptionService::decryptFile((dir.path() / "slow.log.encrypted").string(), {},
                                                 "k");
    EXPECT_EQ(readFile((dir.path() / "slow.log").string()), Bytes(written.begin(), written.end()));
    EXPECT_TRUE(anyEndsWith(logs(), "] Original file deleted: slow.log"));
}

TEST_F(AutoEncryption, AFileThatCannotBeTakenYetIsTriedAgainLater) {
    const fs::path data = folder("data");
    watch(data, "k");
    start();
    // Another operation holds the file's working file: the first try must fail, not the last.
    const fs::path file = data / "busy.txt";
    // An exclusive flock on busy.txt.encrypting is taken before the file appears, so the service's
    // first attempt finds the working file held and logs the failure.
    const int lock = ::open((file.string() + ".encrypting").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(::flock(lock, LOCK_EX), 0);
    writeFile(file.string(), std::string("busy"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return anyContains(logs(), "The file is already being processed by another operation");
        },
        patienceMs));
    ::close(lock);
    // After the lock and the working file are gone, a later attempt must produce a container that
    // opens with the folder key.
    fs::remove(file.string() + ".encrypting");
    ASSERT_TRUE(appears(data / "busy.txt.encrypted"));
    waitUntilIdle();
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
    // 300 files must end as 600 entries, one container each, within up to two minutes.
    ASSERT_TRUE(QTest::qWaitFor([&] { return listFolder(data).size() == 2 * count; }, 120'000));
    waitUntilIdle();
    EXPECT_EQ(listFolder(data).size(), 2u * count);
    const QStringList log = logs();
    // The log is trimmed to its capacity, and none of the lines kept report an error.
    EXPECT_EQ(log.size(), AutoEncryptionService::logCapacity);
    EXPECT_FALSE(anyContains(log, "Error"));
}

// Listing a folder a second time keeps its first key, and the prefs file must not contain that key
// in plain bytes.
TEST_F(AutoEncryption, ConfigurationRoundTripAndRestartOnLoad) {
    const fs::path data = folder("data");
    watch(data, "secret folder key");
    watch(data, "a second key is ignored");
    finish(service.setEncryptExistingFiles(true));
    start();
    const Bytes prefs = readFile(dir.file("prefs.ini"));
    const std::string secret = "secret folder key";
    EXPECT_EQ(std::search(prefs.begin(), prefs.end(), secret.begin(), secret.end()), prefs.end())
        << "keys are never stored in clear";

    // The process ends while watching; a file arrives while nothing watches; the next start
    // (loading the stored running state) takes it.
    finish(service.shutdown());
    writeFile((data / "existing.txt").string(), std::string("e"));
    finish(service.loadConfig());
    EXPECT_TRUE(service.isRunning());
    EXPECT_EQ(service.folders(), QStringList{QString::fromStdString(data.string())});
    EXPECT_TRUE(service.encryptExistingFiles());
    EXPECT_TRUE(fs::exists(data / "existing.txt.encrypted"));
    EXPECT_TRUE(opensWith(data / "existing.txt.encrypted", "secret folder key"));
    const QStringList log = logs();
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [](const QString& l) {
                                return l.endsWith("Auto encryption started for 1 folder(s)");
                            }),
              2);
    EXPECT_TRUE(QRegularExpression(R"(^\[\d{4}/\d{2}/\d{2} \d{2}:\d{2}:\d{2}\] )")
                    .match(log.front())
                    .hasMatch())
        << log.front().toStdString();

    // A damaged record loads as the defaults and stays as it was.
    PreferencesStore::shared().setString(keys::autoEncryptionConfig, "damaged");
    finish(service.loadConfig());
    EXPECT_FALSE(service.isRunning());
    EXPECT_TRUE(service.folders().isEmpty());
    EXPECT_EQ(PreferencesStore::shared().getString(keys::autoEncryptionConfig), QString("damaged"));
}

// Starting with no folders fails. Of 105 toggles (indices 0–104) the log keeps the last 100,
// indices 5–104: index 5 is odd, so the oldest line kept says originals are preserved, and index
// 104 is even, so the newest says they are deleted.
TEST_F(AutoEncryption, StartNeedsFoldersAndKeysAndTheLogKeepsTheNewestHundred) {
    EXPECT_FALSE(finish(service.startWatching()));
    EXPECT_FALSE(service.isRunning());
    for (int i = 0; i < 105; ++i) {
        finish(service.setDeleteOriginal(i % 2 == 0));
    }
    const QStringList log = logs();
    ASSERT_EQ(log.size(), 100);
    EXPECT_TRUE(log.front().endsWith("Original files will be preserved")) << "entry 6 of 105";
    EXPECT_TRUE(log.back().endsWith("Original files will be deleted after encryption"));
}

// Each change re-reads the stored record and applies itself to it: a folder added by another
// writer survives this service's option change and appears in its copy, and a folder removed by
// another writer is not brought back by a later add here. Keys come back from loadConfig in clear
// for the comparison.
TEST_F(AutoEncryption, ChangesStartFromTheStoredRecordNotFromTheServicesCopy) {
    using selvarin::services::AutoEncryptionConfig;
    using selvarin::services::AutoEncryptionRecords;
    const QString one = QString::fromStdString(folder("one").string());
    const QString two = QString::fromStdString(folder("two").string());
    const QString three = QString::fromStdString(folder("three").string());
    watch(one.toStdString(), "key one");
    // Another process adds a folder while this service holds its copy.
    AutoEncryptionRecords::changeConfig([&](AutoEncryptionConfig& config) {
        config.folders.push_back(two);
        config.folderKeys.emplace_back(two, "key two");
        return true;
    });
    finish(service.setDeleteOriginal(true));
    std::optional<AutoEncryptionConfig> stored = AutoEncryptionRecords::loadConfig();
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->folders, (QStringList{one, two}));
    EXPECT_EQ(stored->folderKeys.size(), 2u);
    EXPECT_TRUE(stored->deleteOriginal);
    EXPECT_EQ(service.folders(), (QStringList{one, two})) << "the copy follows the record";

    // ...and removes one: a later change here does not bring it back.
    AutoEncryptionRecords::changeConfig([&](AutoEncryptionConfig& config) {
        config.folders.removeAll(one);
        std::erase_if(config.folderKeys, [&](const auto& entry) { return entry.first == one; });
        return true;
    });
    watch(three.toStdString(), "key three");
    stored = AutoEncryptionRecords::loadConfig();
    EXPECT_EQ(stored->folders, (QStringList{two, three}));
    EXPECT_EQ(stored->folderKeys,
              (std::vector<std::pair<QString, QString>>{{two, "key two"}, {three, "key three"}}));
}

// Half of the sealed record makes loading fail with a problem that names the prefs file; every
// change then throws FileSystemError and leaves the damaged text as it is, and starting fails
// because no folders were loaded.
TEST_F(AutoEncryption, ADamagedConfigurationRefusesChangesAndADamagedLogNeverStopsWatching) {
    const fs::path data = folder("data");
    watch(data, "data key");
    const QString sealed = *PreferencesStore::shared().getString(keys::autoEncryptionConfig);
    const QString damaged = sealed.left(sealed.size() / 2);
    PreferencesStore::shared().setString(keys::autoEncryptionConfig, damaged);
    finish(service.loadConfig());
    ASSERT_TRUE(service.configProblem().has_value());
    EXPECT_TRUE(service.configProblem()->contains(QString::fromStdString(dir.file("prefs.ini"))));
    for (const auto& change : std::vector<std::function<QCoro::Task<void>()>>{
             [&] { return service.addFolder("/elsewhere", "k"); },
             [&] { return service.removeFolder(QString::fromStdString(data.string())); },
             [&] { return service.setEncryptExistingFiles(true); },
             [&] { return service.stopWatching(); }}) {
        EXPECT_THROW(finish(change()), selvarin::engine::FileSystemError);
        EXPECT_EQ(PreferencesStore::shared().getString(keys::autoEncryptionConfig), damaged);
    }
    EXPECT_FALSE(finish(service.startWatching())) << "nothing listed after a failed load";

    // The configuration put back; a log that is not a list of text is kept and not added to.
    PreferencesStore::shared().setString(keys::autoEncryptionConfig, sealed);
    finish(service.loadConfig());
    EXPECT_FALSE(service.configProblem().has_value());
    {
        // A raw byte-array value is appended for the log key, so the log is present but is not a
        // list of text.
        std::ofstream(dir.file("prefs.ini"), std::ios::app)
            << "auto_encryption_log=@ByteArray(not a list)\n";
    }
    const QVariant before = [] {
        QVariant raw;
        PreferencesStore::shared().read([&](const selvarin::records::PreferencesValues& values) {
            raw = values.raw(keys::autoEncryptionLog);
        });
        return raw;
    }();
    ASSERT_EQ(before.typeId(), QMetaType::QByteArray);
    ::testing::internal::CaptureStdout();
    // Watching still seals the new file; each attempt to log prints an error instead. listLogs
    // throws on the damaged log while getLogs gives an empty list, and after clearLogs the stop
    // writes one fresh entry.
    start();
    writeFile((data / "new.txt").string(), std::string("new"));
    const bool encrypted = appears(data / "new.txt.encrypted");
    waitUntilIdle();
    const std::string console = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(encrypted) << "a damaged log never stops a watch";
    EXPECT_NE(console.find("Error logging activity: FileSystemException: The auto-encryption log"),
              std::string::npos)
        << console;
    EXPECT_THROW(finish(service.listLogs()), selvarin::engine::FileSystemError);
    EXPECT_TRUE(logs().isEmpty());
    finish(service.clearLogs());
    finish(service.stopWatching());
    EXPECT_EQ(logs().size(), 1) << "a cleared log is written afresh";
}
