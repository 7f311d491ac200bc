/*
 * Tests SealedRecord, which seals JSON under a passphrase into a container starting with "CRYPT"
 * and opens it again, kept either as Base64 text in a PreferencesStore or as a whole file. A round
 * trip must keep member order and create no file in the temporary or documents folders. Unreadable
 * stored values must throw and stay as they were, and files must never hold plain text. A last
 * test checks the paths AppPaths derives from the documents folder.
 */
#include "records/SealedRecord.h"

#include "engine/format/MemoryContainer.h"

#include "engine/base/EngineError.h"
#include "records/AppPaths.h"
#include "records/PreferencesStore.h"
#include "records/RecordPassphrases.h"
#include "support/TestFiles.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QDir>

#include <gtest/gtest.h>

#include <filesystem>

using namespace selvarin::testing;
using namespace selvarin::records;
namespace fs = std::filesystem;

namespace {

// Every record in these tests is sealed under this kind's passphrase unless a case names another
// one.
const std::string_view passphrase = passphrases::autoEncryption;

// Members are inserted out of alphabetical order, with a nested object, a fraction and non-ASCII
// text, so any reordering or encoding loss shows up in dump.
Json sampleRecord() {
    Json record = Json::object();
    record["zeta"] = "last letter first";
    record["folderKeys"] = {{"/home/u/Documents", "k1"}, {"/data/b", "k2"}};
    record["isRunning"] = true;
    record["alpha"] = 1.5;
    record["names"] = {"ünï", "汉字"};
    return record;
}

// Every file under folder except those of the test itself.
std::vector<std::string> everyFileUnder(const QString& folder, const fs::path& ownFolder) {
    std::vector<std::string> files;
    // A folder that does not exist yields an empty list, so before and after compare equal when
    // nothing was made.
    if (!fs::exists(folder.toStdString())) {
        return files;
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder.toStdString())) {
        // The test's own TempDir is left out, since its files change during the test even when it
        // lies inside the folder being watched.
        if (!entry.path().string().starts_with(ownFolder.string())) {
            files.push_back(entry.path().string());
        }
    }
    // Sorted so the two snapshots compare equal whatever order the directory iterator gives.
    std::sort(files.begin(), files.end());
    return files;
}

// Each test gets its own preferences file in a fresh temporary folder.
class SealedRecords : public ::testing::Test {
protected:
    TempDir dir;
    std::string prefsFile = dir.file("prefs.ini");
    PreferencesStore store{QString::fromStdString(prefsFile)};
};

} // namespace

TEST_F(SealedRecords, PreferencesRoundTripKeepsMemberOrderAndWritesNoOtherFile) {
    // Snapshots taken first, so the round trip can be shown to add no file in either folder.
    const auto tempBefore = everyFileUnder(AppPaths::temporaryFolder(), dir.path());
    const auto documentsBefore = everyFileUnder(AppPaths::documentsFolder(), dir.path());

    SealedRecord::sealIntoPreferences(store, "auto_encryption_config", sampleRecord(), passphrase);
    const std::optional<Json> opened =
        SealedRecord::openFromPreferences(store, "auto_encryption_config", passphrase);
    ASSERT_TRUE(opened.has_value());
    EXPECT_EQ(opened->dump(), sampleRecord().dump()) << "members keep their order";

    // value_or("") turns a missing value into empty bytes, failing the size and prefix checks
    // instead of dereferencing an empty optional.
    const auto container =
        QByteArray::fromBase64(store.getString("auto_encryption_config").value_or("").toLatin1());
    // A record under a mebibyte is one sealed chunk with its 16-byte tag.
    EXPECT_EQ(static_cast<std::size_t>(container.size()), 92 + sampleRecord().dump().size() + 16);
    // The decoded container starts with the same marker as a sealed file.
    EXPECT_TRUE(container.startsWith("CRYPT"));

    EXPECT_EQ(everyFileUnder(AppPaths::temporaryFolder(), dir.path()), tempBefore);
    EXPECT_EQ(everyFileUnder(AppPaths::documentsFolder(), dir.path()), documentsBefore);
}

TEST_F(SealedRecords, AbsentAndUnreadableValuesInPreferences) {
    // A missing key and an empty value both read as absent, not as an error.
    EXPECT_FALSE(SealedRecord::openFromPreferences(store, "missing", passphrase).has_value());
    store.setString("empty", "");
    EXPECT_FALSE(SealedRecord::openFromPreferences(store, "empty", passphrase).has_value());

    SealedRecord::sealIntoPreferences(store, "sealed", sampleRecord(), passphrase);
    const QString sealed = *store.getString("sealed");
    QByteArray notJson = QByteArray("{not json").toBase64();
    // Each case stores its own value under its own key and opens it with the given passphrase.
    const struct {
        const char* key;
        QString value;
        std::string_view passphrase;
    } cases[] = {
        {"sealed", sealed, passphrases::hiddenFiles},        // another kind's passphrase
        {"garbage", "not base64 at all!", passphrase},       // not Base64
        {"plain", QString::fromLatin1(notJson), passphrase}, // Base64, but no container
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        store.setString(c.key, c.value);
        // Each of the three cases must throw an EngineError rather than read as absent.
        EXPECT_THROW((void)SealedRecord::openFromPreferences(store, c.key, c.passphrase),
                     selvarin::engine::EngineError);
        // The failed open leaves the stored text unchanged.
        EXPECT_EQ(store.getString(c.key), c.value) << "an unreadable record is left as it was";
    }
}

TEST_F(SealedRecords, ContainerHoldingBrokenJsonFailsToOpen) {
    const std::string text = "{\"a\": ";
    // Sealed properly with the same passphrase, so only the unfinished JSON inside can make
    // opening fail.
    const auto container = selvarin::engine::MemoryContainer::seal(
        {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}, passphrase);
    EXPECT_THROW((void)SealedRecord::open(container, passphrase), selvarin::engine::GeneralError);
}

TEST_F(SealedRecords, FilesAreReplacedWholeAndNeverInClear) {
    const QString path = QString::fromStdString(dir.file("login_history_simple.json"));
    // A file that does not exist opens as absent, not as an error.
    EXPECT_FALSE(SealedRecord::openFile(path, passphrases::usersFile).has_value());

    SealedRecord::sealIntoFile(path, sampleRecord(), passphrases::usersFile);
    Json second = Json::array({{{"user", "u"}, {"date", "2026-12-15T10:00:00"}}});
    // The second seal replaces the file as a whole: only the second record opens from it.
    SealedRecord::sealIntoFile(path, second, passphrases::usersFile);
    EXPECT_EQ(SealedRecord::openFile(path, passphrases::usersFile)->dump(), second.dump());
    const Bytes bytes = readFile(path.toStdString());
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 5), "CRYPT");
    // std::end("user") - 1 drops the terminating null, so the search looks for the four letters
    // alone.
    EXPECT_EQ(std::search(bytes.begin(), bytes.end(), std::begin("user"), std::end("user") - 1),
              bytes.end())
        << "no plain text in the file";
    // Only the record file remains; nothing else is written beside it.
    EXPECT_EQ(listFolder(dir.path()), std::vector<std::string>{"login_history_simple.json"});

    // A file with garbage content throws a FormatError rather than reading as absent.
    writeFile(path.toStdString(), std::string("damaged"));
    EXPECT_THROW((void)SealedRecord::openFile(path, passphrases::usersFile),
                 selvarin::engine::FormatError);
}

TEST_F(SealedRecords, UnsealedBase64FormIsRecognised) {
    const QString plain =
        QString::fromLatin1(QByteArray(R"({"/s/a.hidden":"/home/a"})").toBase64());
    // Base64 of a JSON object is accepted; Base64 of an array and text that is not Base64 both
    // give an empty optional.
    EXPECT_EQ(SealedRecord::parseUnsealedBase64(plain)->dump(), R"({"/s/a.hidden":"/home/a"})");
    EXPECT_FALSE(
        SealedRecord::parseUnsealedBase64(QString::fromLatin1(QByteArray("[1]").toBase64()))
            .has_value());
    EXPECT_FALSE(SealedRecord::parseUnsealedBase64("%%%").has_value());
}

TEST(AppPaths, LiveInTheDocumentsFolder) {
    const QString documents = AppPaths::documentsFolder();
    ASSERT_FALSE(documents.isEmpty());
    // The documents folder lies under the home directory the test runs with.
    EXPECT_TRUE(documents.startsWith(QDir::homePath())) << "the test's own home";
    EXPECT_EQ(AppPaths::storageFolder(), documents + "/secure_storage");
    EXPECT_EQ(AppPaths::usersFile(), documents + "/users.json");
    EXPECT_EQ(AppPaths::loginHistoryFile(), documents + "/login_history_simple.json");
}
