// Several real selvarin-cli processes sharing one user's preferences: no change is lost, a
// damaged record is never written over, and the private files stay private.
#include "engine/format/AdvancedEncryptionService.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <sys/stat.h>

using namespace selvarin::testing;
namespace fs = std::filesystem;

namespace {

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Splits on '\n': a trailing newline adds no empty last line, and empty text gives no lines.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A failed stat is recorded as a test failure and the zeroed struct then yields 0; the 07777 mask
// drops the file-type bits and keeps permissions plus setuid, setgid and sticky.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

// Binary mode keeps bytes unchanged; a missing file reads as empty text.
std::string textOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void setText(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// The text after "key=" on its line in the INI file.
std::string valueOf(const std::string& ini, const std::string& key) {
    // The key must start a line other than the first, since the search includes the newline before
    // it. The value begins after the newline, key and '=': for "[a]\nk=v\n" and key "k", start is
    // 3, from is 3+1+2=6, giving "v". Without a later newline the npos count takes the rest of the
    // text. A missing key gives empty text.
    const std::size_t start = ini.find("\n" + key + "=");
    if (start == std::string::npos) {
        return {};
    }
    const std::size_t from = start + key.size() + 2;
    return ini.substr(from, ini.find('\n', from) - from);
}

// Each test gets its own temporary home, so the CLI keeps its preferences under
// home/config/Selvarin through XDG_CONFIG_HOME and its storage under home/Documents.
class SharedRecords : public ::testing::Test {
protected:
    TempDir dir;
    fs::path home = dir.path() / "home";
    fs::path config = home / "config" / "Selvarin";
    fs::path preferences = config / "Selvarin.conf";
    fs::path storage = home / "Documents" / "secure_storage";
    std::string environment = "HOME=" + shellQuote(home.string()) +
                              " XDG_CONFIG_HOME=" + shellQuote((home / "config").string());

    // Only Documents is made; the config and storage folders are left for the CLI to create.
    void SetUp() override { fs::create_directories(home / "Documents"); }

    std::string command(const std::string& arguments) const {
        // The password variable is removed, so the CLI cannot take it from the test's environment.
        // setsid -w runs it without a terminal and passes its exit status back; stdin is empty,
        // and stderr joins the captured output.
        return "env -u SELVARIN_PASSWORD " + environment + " setsid -w " +
               shellQuote(SELVARIN_CLI_PATH) + " " + arguments + " 2>&1 </dev/null";
    }
    CommandResult cli(const std::string& arguments) const { return runCommand(command(arguments)); }
    // Starts every command at once and answers how many ended with status 0.
    int together(const std::vector<std::string>& arguments) const {
        // Each command runs in a background subshell that discards its output and prints only its
        // exit status; wait holds until all have ended. Success is counted as lines equal to "0",
        // so twelve successful commands give twelve such lines.
        std::string script;
        for (const std::string& one : arguments) {
            script += "( " + command(one) + " >/dev/null; echo $? ) & ";
        }
        script += "wait";
        const auto result = runCommand("bash -c " + shellQuote(script));
        int succeeded = 0;
        for (const std::string& line : linesOf(result.output)) {
            succeeded += line == "0" ? 1 : 0;
        }
        return succeeded;
    }
    std::string key(int i) const {
        // The file holds the text plus a newline; the containers made with it are later checked
        // against the text without the newline.
        const std::string path = dir.file("key" + std::to_string(i));
        writeFile(path, "key number " + std::to_string(i) + "\n");
        return path;
    }
};

} // namespace

TEST_F(SharedRecords, HidesFromManyProcessesAtOnceAllStayRestorable) {
    constexpr int count = 12;
    std::vector<std::string> hides;
    for (int i = 0; i < count; ++i) {
        const std::string file = dir.file("file" + std::to_string(i) + ".txt");
        writeFile(file, "content " + std::to_string(i));
        hides.push_back("hide " + shellQuote(file));
    }
    EXPECT_EQ(together(hides), count);

    // The listing is data: standard output alone carries it.
    const auto listed = runCommand("env " + environment + " " + shellQuote(SELVARIN_CLI_PATH) +
                                   " hidden 2>/dev/null");
    ASSERT_EQ(listed.status, 0) << listed.output;
    EXPECT_EQ(linesOf(listed.output).size(), static_cast<std::size_t>(count)) << listed.output;
    EXPECT_EQ(listFolder(storage).size(), static_cast<std::size_t>(count));

    std::string all;
    for (int i = 0; i < count; ++i) {
        all += " " + shellQuote(dir.file("file" + std::to_string(i) + ".txt"));
    }
    // One restore takes all twelve paths; storage must then be empty.
    const auto restored = cli("restore" + all);
    EXPECT_EQ(restored.status, 0) << restored.output;
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(textOf(dir.file("file" + std::to_string(i) + ".txt")),
                  "content " + std::to_string(i));
    }
    EXPECT_TRUE(listFolder(storage).empty());
}

TEST_F(SharedRecords, FoldersAddedFromManyProcessesAtOnceAllKeepTheirKeys) {
    constexpr int count = 6;
    std::vector<std::string> adds;
    for (int i = 0; i < count; ++i) {
        fs::create_directories(dir.path() / ("folder" + std::to_string(i)));
        adds.push_back("watch add " + shellQuote(dir.file("folder" + std::to_string(i))) +
                       " --password-file " + shellQuote(key(i)));
    }
    EXPECT_EQ(together(adds), count);
    // Options set meanwhile by another process stay too.
    ASSERT_EQ(cli("watch option delete-original on").status, 0);
    const auto listed = cli("watch list");
    for (int i = 0; i < count; ++i) {
        EXPECT_TRUE(contains(listed.output, "Folder: " + dir.file("folder" + std::to_string(i))))
            << listed.output;
    }
    EXPECT_TRUE(contains(listed.output, "Delete original: on"));

    // Each folder encrypts with its own key.
    std::string drops;
    for (int i = 0; i < count; ++i) {
        drops +=
            "echo data > " + shellQuote(dir.file("folder" + std::to_string(i) + "/new")) + "; ";
    }
    // Polls up to 300 times at 0.1 s, about 30 s, until every folder holds new.encrypted.
    const std::string waitAll = "for i in $(seq 300); do n=$(ls " +
                                shellQuote(dir.path().string()) +
                                "/folder*/new.encrypted 2>/dev/null | wc -l); [ $n -eq " +
                                std::to_string(count) + " ] && break; sleep 0.1; done; ";
    // The files are dropped once watching has started, as the command says.
    const std::string started = "for i in $(seq 600); do grep -q '^Watching ' " +
                                shellQuote(dir.file("watch.out")) + " && break; sleep 0.05; done; ";
    // The watcher runs in the background with its output in watch.out. After the drops and
    // encryptions, SIGINT stops it, and its exit status must be 0.
    const std::string script = command("watch run") + " >" + shellQuote(dir.file("watch.out")) +
                               " & pid=$!; " + started + drops + waitAll +
                               "sleep 0.5; kill -INT $pid; wait $pid; echo status=$?";
    const auto watched = runCommand("bash -c " + shellQuote(script));
    EXPECT_TRUE(contains(watched.output, "status=0")) << watched.output;
    for (int i = 0; i < count; ++i) {
        const fs::path container = dir.path() / ("folder" + std::to_string(i)) / "new.encrypted";
        // Opens each folder's container with that folder's own key text, so a key taken from
        // another folder fails.
        EXPECT_TRUE(selvarin::engine::AdvancedEncryptionService::validatePassword(
            container.string(), "key number " + std::to_string(i)))
            << container;
    }
}

TEST_F(SharedRecords, ADamagedRegistryIsRefusedKeptAndCopied) {
    writeFile(dir.file("first.txt"), std::string("first"));
    ASSERT_EQ(cli("hide " + shellQuote(dir.file("first.txt"))).status, 0);
    const std::string original = textOf(preferences);
    const std::string sealed = valueOf(original, "hidden_files_config");
    // A long sealed value leaves a substantial truncated half.
    ASSERT_GT(sealed.size(), 200u);
    const struct {
        const char* what;
        std::string value;
    } damages[] = {
        {"one character changed", std::string("B") + sealed.substr(1)},
        {"truncated", sealed.substr(0, sealed.size() / 2)},
    };
    for (const auto& damage : damages) {
        SCOPED_TRACE(damage.what);
        std::string damaged = original;
        // Replaces the sealed value's first occurrence, leaving the rest of the preferences as
        // they were.
        damaged.replace(damaged.find(sealed), sealed.size(), damage.value);
        setText(preferences, damaged);

        const auto listed = cli("hidden");
        EXPECT_NE(listed.status, 0);
        EXPECT_TRUE(contains(listed.output, "hidden files registry")) << listed.output;
        EXPECT_TRUE(contains(listed.output, preferences.string())) << listed.output;

        writeFile(dir.file("second.txt"), std::string("second"));
        const auto hidden = cli("hide " + shellQuote(dir.file("second.txt")));
        // Exit status 1, the file stays in place, and the damaged value is left as it was, not
        // overwritten.
        EXPECT_EQ(hidden.status, 1);
        EXPECT_TRUE(fs::exists(dir.file("second.txt"))) << "nothing moves without its entry";
        EXPECT_EQ(valueOf(textOf(preferences), "hidden_files_config"), damage.value);
    }
    std::size_t copies = 0;
    // Two damage cases each leave one copy ending in ".damaged" in the config folder.
    for (const std::string& name : listFolder(config)) {
        copies += name.ends_with(".damaged") ? 1 : 0;
    }
    EXPECT_EQ(copies, 2u) << "one copy of each damaged value";

    // With the original text back, the entry made before the damage restores the first file.
    setText(preferences, original); // the copy put back by hand: everything is there again
    EXPECT_EQ(cli("restore " + shellQuote(dir.file("first.txt"))).status, 0);
    EXPECT_EQ(textOf(dir.file("first.txt")), "first");
}

TEST_F(SharedRecords, ADamagedConfigurationIsNeverRewritten) {
    fs::create_directories(dir.path() / "data");
    ASSERT_EQ(
        cli("watch add " + shellQuote(dir.file("data")) + " --password-file " + shellQuote(key(1)))
            .status,
        0);
    // A preferences file cut short in the middle of the record.
    const std::string original = textOf(preferences);
    const std::string sealed = valueOf(original, "auto_encryption_config");
    // Keeps the preferences up to half of the auto_encryption_config value and drops everything
    // after it.
    const std::string cut = original.substr(0, original.find(sealed) + sealed.size() / 2);
    setText(preferences, cut);
    fs::create_directories(dir.path() / "other");
    // Reading, option, remove and add commands must each fail, name the configuration and leave
    // the cut text in place.
    for (const std::string& arguments : std::vector<std::string>{
             "watch list", "watch option delete-original on", "watch remove " + dir.file("data"),
             "watch add " + shellQuote(dir.file("other")) + " --password-file " +
                 shellQuote(key(2))}) {
        const auto result = cli(arguments);
        EXPECT_NE(result.status, 0) << arguments << "\n" << result.output;
        EXPECT_TRUE(contains(result.output, "auto-encryption configuration")) << result.output;
        // Checks that the file still starts with the cut text apart from its last character.
        EXPECT_EQ(textOf(preferences).substr(0, cut.size() - 1), cut.substr(0, cut.size() - 1))
            << arguments;
    }
}

TEST_F(SharedRecords, PreferencesAndStorageArePrivateUnderUmask022) {
    fs::create_directories(storage);
    // Storage is created beforehand at 0755, so the CLI must tighten an existing folder.
    fs::permissions(storage, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
    writeFile(dir.file("private.txt"), std::string("mine"));
    ::chmod(dir.file("private.txt").c_str(), 0640);
    const auto hidden =
        runCommand("umask 022; " + command("hide " + shellQuote(dir.file("private.txt"))));
    ASSERT_EQ(hidden.status, 0) << hidden.output;
    // Under umask 022, config must be 0700, preferences 0600 and storage 0700, while the stored
    // file keeps its own 0640.
    EXPECT_EQ(modeOf(config), 0700u);
    EXPECT_EQ(modeOf(preferences), 0600u);
    EXPECT_EQ(modeOf(storage), 0700u);
    ASSERT_EQ(listFolder(storage).size(), 1u);
    EXPECT_EQ(modeOf(storage / listFolder(storage).front()), 0640u) << "the file keeps its mode";

    ::chmod(config.c_str(), 0755);
    ::chmod(preferences.c_str(), 0644);
    EXPECT_EQ(runCommand("umask 022; " + command("hidden")).status, 0);
    EXPECT_EQ(modeOf(config), 0700u) << "corrected at start";
    EXPECT_EQ(modeOf(preferences), 0600u);
}
