// The preferences file shared by several processes: fresh readings, the bounded lock, private
// modes and records that are damaged.
#include "records/OwnerOnlyModes.h"
#include "records/PreferencesRecord.h"
#include "records/PreferencesStore.h"

#include "engine/base/EngineError.h"
#include "support/TestFiles.h"

#include <nlohmann/json.hpp>

#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace selvarin::testing;
using namespace selvarin::records;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view passphrase = "test record passphrase";

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

std::vector<std::string> backupsIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const std::string& name : listFolder(folder)) {
        if (name.ends_with(".damaged")) {
            names.push_back(name);
        }
    }
    return names;
}

// Holds the preferences lock the way another process would: through a descriptor of its own.
class ForeignHolder {
public:
    explicit ForeignHolder(const QString& lockPath)
        : m_fd(::open(lockPath.toStdString().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600)) {
        EXPECT_EQ(::flock(m_fd, LOCK_EX | LOCK_NB), 0);
    }
    ~ForeignHolder() { ::close(m_fd); }

private:
    int m_fd;
};

class PreferencesSharing : public ::testing::Test {
protected:
    TempDir dir;
    fs::path folder = dir.path() / "Selvarin";
    QString file = QString::fromStdString((folder / "Selvarin.conf").string());

    void TearDown() override { PreferencesStore::setLockWait(PreferencesStore::defaultLockWait); }
};

} // namespace

TEST_F(PreferencesSharing, EveryReadingSeesTheLatestWriteOfAnyWriter) {
    PreferencesStore reader(file);
    PreferencesStore writer(file);
    // Values of one length written within one tick of the file clock: a reader that trusted
    // size and modification time would keep answering the first.
    for (const char* value : {"aaaa", "bbbb", "cccc", "dddd"}) {
        writer.setString("k", value);
        EXPECT_EQ(reader.getString("k"), QString(value));
    }
    reader.setString("other", "x");
    EXPECT_EQ(writer.getString("k"), QString("dddd")) << "a change keeps what others wrote";
    EXPECT_EQ(writer.getString("other"), QString("x"));
    EXPECT_EQ(listFolder(folder),
              (std::vector<std::string>{"Selvarin.conf", "Selvarin.conf.change-lock"}))
        << "no working copies are left behind";
}

TEST_F(PreferencesSharing, AHeldLockFailsAfterTheWaitWithAClearError) {
    PreferencesStore store(file);
    store.setString("k", "before");
    PreferencesStore::setLockWait(std::chrono::milliseconds(300));
    {
        const ForeignHolder holder(store.lockFileName());
        try {
            store.setString("k", "after");
            ADD_FAILURE() << "a held lock must stop the change";
        } catch (const selvarin::engine::FileSystemError& error) {
            EXPECT_NE(error.message().find("held by another process"), std::string::npos)
                << error.message();
            EXPECT_EQ(error.path(), store.lockFileName().toStdString());
        }
        EXPECT_THROW((void)store.getString("k"), selvarin::engine::FileSystemError);
    }
    EXPECT_EQ(store.getString("k"), QString("before"));
    store.setString("k", "after");
    EXPECT_EQ(store.getString("k"), QString("after"));
}

TEST_F(PreferencesSharing, TheFolderAndFileArePrivateWhateverTheUmask) {
    const mode_t previous = ::umask(022);
    PreferencesStore(file).setString("k", "v");
    ::umask(previous);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder / "Selvarin.conf"), 0600u);

    // Wider modes left from before are narrowed; the files inside storage keep theirs.
    const fs::path storage = dir.path() / "secure_storage";
    fs::create_directories(storage);
    writeFile((storage / "hidden").string(), std::string("x"));
    ::chmod(storage.c_str(), 0755);
    ::chmod((storage / "hidden").c_str(), 0644);
    ::chmod(folder.c_str(), 0755);
    ::chmod((folder / "Selvarin.conf").c_str(), 0644);
    OwnerOnlyModes::correct(file, QString::fromStdString(storage.string()));
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(folder / "Selvarin.conf"), 0600u);
    EXPECT_EQ(modeOf(storage), 0700u);
    EXPECT_EQ(modeOf(storage / "hidden"), 0644u);
    OwnerOnlyModes::correct(file, QString::fromStdString((dir.path() / "absent").string()));
}

TEST_F(PreferencesSharing, ADamagedRecordIsNeverWrittenOverAndKeptOnceBesideTheFile) {
    PreferencesStore store(file);
    PreferencesRecord record(store, "record", std::string(passphrase), "test record");
    const auto add = [&](const char* member) {
        return record.change([&](const std::optional<Json>& stored) -> std::optional<Json> {
            Json value = stored.value_or(Json::object());
            value[member] = true;
            return value;
        });
    };
    add("first");
    EXPECT_EQ(add("second").dump(), R"({"first":true,"second":true})");
    EXPECT_EQ(record.read()->dump(), R"({"first":true,"second":true})");

    const QString sealed = *store.getString("record");
    for (const QString& damaged : {sealed.left(sealed.size() - 8), QString("not base64!")}) {
        SCOPED_TRACE(damaged.toStdString());
        store.setString("record", damaged);
        for (int attempt = 0; attempt < 2; ++attempt) {
            try {
                add("third");
                ADD_FAILURE() << "a damaged record must refuse the change";
            } catch (const selvarin::engine::FileSystemError& error) {
                EXPECT_EQ(error.path(), file.toStdString());
                EXPECT_NE(error.message().find("test record"), std::string::npos);
            }
            EXPECT_THROW((void)record.read(), selvarin::engine::FileSystemError);
            EXPECT_EQ(store.getString("record"), damaged) << "kept as it was";
        }
        const QString backup = record.backupPathFor(damaged);
        QFile copy(backup);
        ASSERT_TRUE(copy.open(QIODevice::ReadOnly)) << backup.toStdString();
        EXPECT_EQ(QString::fromUtf8(copy.readAll()), damaged);
        EXPECT_EQ(modeOf(backup.toStdString()), 0600u);
    }
    EXPECT_EQ(backupsIn(folder).size(), 2u) << "one copy per distinct damaged value";

    // A record that was removed is absent again, and may then be written afresh.
    store.remove("record");
    EXPECT_EQ(add("fresh").dump(), R"({"fresh":true})");
}

TEST_F(PreferencesSharing, AnEarlierFormIsReadAndReplacedBySealingOnTheNextChange) {
    PreferencesStore store(file);
    store.setString("record", QString::fromLatin1(QByteArray(R"({"old":1})").toBase64()));
    PreferencesRecord record(
        store, "record", std::string(passphrase), "test record",
        [](const QString& text) { return SealedRecord::parseUnsealedBase64(text); });
    EXPECT_EQ(record.read()->dump(), R"({"old":1})");
    record.change([](const std::optional<Json>& stored) -> std::optional<Json> {
        Json value = *stored;
        value["new"] = 2;
        return value;
    });
    EXPECT_EQ(SealedRecord::openText(*store.getString("record"), passphrase).dump(),
              R"({"old":1,"new":2})");
    EXPECT_TRUE(backupsIn(folder).empty());
}
