// Drives the real selvarin-cli binary the way a script would.
#include "engine/AdvancedEncryptionService.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace selvarin::testing;
namespace fs = std::filesystem;

namespace {

// setsid detaches from any controlling terminal, so no test can stop at a password prompt.
CommandResult cli(const std::string& arguments, const std::string& environment = "") {
    return runCommand("env -u SELVARIN_PASSWORD " + environment + " setsid -w " +
                      shellQuote(SELVARIN_CLI_PATH) + " " + arguments + " 2>&1 </dev/null");
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class Cli : public ::testing::Test {
protected:
    TempDir dir;
    std::string passwordFile = dir.file("password.txt");

    void SetUp() override { writeFile(passwordFile, std::string("s3cret pass\n")); }

    std::string q(const std::string& name) const { return shellQuote(dir.file(name)); }
};

std::string numbered(int i, const char* suffix = "") {
    std::string name = "f";
    name += std::to_string(i);
    name += suffix;
    return name;
}

} // namespace

TEST_F(Cli, EncryptsAndDecryptsABatchWithAPasswordFile) {
    std::vector<Bytes> contents;
    std::string files;
    for (int i = 0; i < 4; ++i) {
        contents.push_back(
            randomData(1000 * static_cast<std::size_t>(i + 1), static_cast<std::uint32_t>(i)));
        writeFile(dir.file(numbered(i)), contents.back());
        files += " " + q(numbered(i));
    }
    const auto encrypted =
        cli("encrypt --jobs 2 --password-file " + shellQuote(passwordFile) + files);
    ASSERT_EQ(encrypted.status, 0) << encrypted.output;
    EXPECT_TRUE(contains(encrypted.output,
                         "Encrypted: " + dir.file("f3") + " -> " + dir.file("f3.encrypted")));
    // The trailing line ending of the password file is not part of the password.
    EXPECT_TRUE(selvarin::engine::AdvancedEncryptionService::validatePassword(
        dir.file("f0.encrypted"), "s3cret pass"));
    for (int i = 0; i < 4; ++i) {
        fs::remove(dir.file(numbered(i)));
    }
    std::string containers;
    for (int i = 0; i < 4; ++i) {
        containers += " " + q(numbered(i, ".encrypted"));
    }
    const auto again = cli("decrypt" + containers, "SELVARIN_PASSWORD='s3cret pass'");
    ASSERT_EQ(again.status, 0) << again.output;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(readFile(dir.file(numbered(i))), contents[static_cast<std::size_t>(i)]);
        EXPECT_TRUE(fs::exists(dir.file(numbered(i, ".encrypted")))) << "never deleted";
    }
}

TEST_F(Cli, OneFailureDoesNotStopTheOtherFiles) {
    writeFile(dir.file("a"), std::string("alpha"));
    writeFile(dir.file("c"), std::string("gamma"));
    const auto result = cli("encrypt --password-file " + shellQuote(passwordFile) + " " + q("a") +
                            " " + q("missing") + " " + q("c"));
    EXPECT_EQ(result.status, 1);
    EXPECT_TRUE(contains(result.output,
                         dir.file("missing") + ": File does not exist: " + dir.file("missing")))
        << result.output;
    EXPECT_TRUE(fs::exists(dir.file("a.encrypted")));
    EXPECT_TRUE(fs::exists(dir.file("c.encrypted")));

    const auto wrong = cli("decrypt " + q("a.encrypted"), "SELVARIN_PASSWORD=nope");
    EXPECT_EQ(wrong.status, 1);
    EXPECT_TRUE(contains(wrong.output,
                         "Exception: Invalid password. Please check your password and try again."));
    EXPECT_FALSE(contains(wrong.output, "nope")) << "a password is never printed";
}

TEST_F(Cli, PreflightErrorsSkipAFileAndWarningsAreShown) {
    writeFile(dir.file("plain"), std::string("plain text"));
    ASSERT_EQ(cli("encrypt " + q("plain"), "SELVARIN_PASSWORD=pw").status, 0);

    const auto again = cli("encrypt " + q("plain.encrypted"), "SELVARIN_PASSWORD=pw");
    EXPECT_EQ(again.status, 0);
    EXPECT_TRUE(contains(again.output, dir.file("plain.encrypted") +
                                           ": warning: File is already encrypted (Binary Format)"))
        << again.output;
    EXPECT_TRUE(fs::exists(dir.file("plain.encrypted.encrypted")));

    fs::remove(dir.file("plain"));
    const auto mixed =
        cli("decrypt --jobs 3 " + q("plain.encrypted.encrypted") + " " + q("plain.encrypted"),
            "SELVARIN_PASSWORD=pw");
    EXPECT_EQ(mixed.status, 0) << mixed.output;
    EXPECT_EQ(readFile(dir.file("plain")),
              (Bytes{'p', 'l', 'a', 'i', 'n', ' ', 't', 'e', 'x', 't'}));

    const auto notContainer =
        cli("decrypt " + q("plain") + " " + q("plain.encrypted"), "SELVARIN_PASSWORD=pw");
    EXPECT_EQ(notContainer.status, 1);
    EXPECT_TRUE(contains(notContainer.output,
                         dir.file("plain") + ": File is not encrypted and cannot be decrypted"));
    EXPECT_TRUE(contains(notContainer.output, "Decrypted: " + dir.file("plain.encrypted")));
}

TEST_F(Cli, VerifyAndInfo) {
    writeFile(dir.file("a"), randomData(2'000'000));
    ASSERT_EQ(cli("encrypt " + q("a"), "SELVARIN_PASSWORD=right").status, 0);

    EXPECT_EQ(cli("verify " + q("a.encrypted"), "SELVARIN_PASSWORD=right").status, 0);
    EXPECT_EQ(cli("verify " + q("a.encrypted"), "SELVARIN_PASSWORD=wrong").status, 1);
    EXPECT_EQ(cli("verify " + q("a"), "SELVARIN_PASSWORD=right").status, 1);

    const auto info = cli("info " + q("a.encrypted"));
    ASSERT_EQ(info.status, 0) << info.output;
    const Bytes header = readFile(dir.file("a.encrypted"));
    EXPECT_TRUE(contains(info.output, "Mode: 1 (AES-256-CTR)"));
    EXPECT_TRUE(contains(info.output, "Salt: " + toHex(header.data() + 40, 16)));
    EXPECT_TRUE(contains(info.output, "Nonce: " + toHex(header.data() + 56, 12)));
    EXPECT_TRUE(contains(info.output, "Body length: 2000000 bytes"));
    EXPECT_TRUE(contains(info.output, "Chunks: 2"));
    EXPECT_EQ(cli("info " + q("a")).status, 1);
}

TEST_F(Cli, UsageErrorsExitWithTwo) {
    writeFile(dir.file("a"), std::string("x"));
    const std::string cases[] = {
        "",
        "frobnicate " + q("a"),
        "encrypt",
        "encrypt --password secret " + q("a"),
        "encrypt --jobs 0 " + q("a"),
        "encrypt --jobs many " + q("a"),
        "verify " + q("a") + " " + q("a"),
        "info --jobs 2 " + q("a"),
        "encrypt --password-file",
    };
    for (const auto& arguments : cases) {
        const auto result = cli(arguments);
        EXPECT_EQ(result.status, 2) << arguments << "\n" << result.output;
        EXPECT_TRUE(contains(result.output, "Usage: selvarin-cli")) << arguments;
    }
    // No password source at all: no file, no variable, no terminal.
    const auto noPassword = cli("encrypt " + q("a"));
    EXPECT_EQ(noPassword.status, 2);
    EXPECT_TRUE(contains(noPassword.output, "no password"));
    EXPECT_FALSE(fs::exists(dir.file("a.encrypted")));
}

TEST_F(Cli, HidesListsAndRestoresWithTheApplicationsStore) {
    const fs::path home = dir.path() / "home";
    fs::create_directories(home / "Documents");
    const std::string environment = "HOME=" + shellQuote(home.string()) +
                                    " XDG_CONFIG_HOME=" + shellQuote((home / "config").string());
    writeFile(dir.file("one.txt"), std::string("one"));
    writeFile(dir.file("two.txt"), std::string("two"));

    const auto hidden =
        cli("hide " + q("one.txt") + " " + q("two.txt") + " " + q("absent"), environment);
    EXPECT_EQ(hidden.status, 1) << hidden.output;
    EXPECT_TRUE(contains(hidden.output, dir.file("absent") + ": Exception: File does not exist"));
    EXPECT_FALSE(fs::exists(dir.file("one.txt")));
    EXPECT_TRUE(fs::exists(home / "config" / "Selvarin" / "Selvarin.conf"));

    const auto listed = cli("hidden", environment);
    ASSERT_EQ(listed.status, 0);
    const std::string storage = (home / "Documents" / "secure_storage").string();
    const auto firstLine = listed.output.substr(0, listed.output.find('\n'));
    EXPECT_TRUE(firstLine.starts_with(dir.file("one.txt") + "\t" + storage + "/")) << firstLine;
    const std::string storedTwo = listed.output.substr(
        listed.output.rfind('\t') + 1, listed.output.size() - listed.output.rfind('\t') - 2);

    EXPECT_EQ(cli("restore " + q("one.txt") + " " + shellQuote(storedTwo), environment).status, 0);
    EXPECT_TRUE(fs::exists(dir.file("one.txt")));
    EXPECT_TRUE(fs::exists(dir.file("two.txt")));
    EXPECT_EQ(cli("hidden", environment).output, "");
    const auto unknown = cli("restore " + q("one.txt"), environment);
    EXPECT_EQ(unknown.status, 1);
    EXPECT_TRUE(contains(unknown.output, "Not a hidden file"));
}

TEST_F(Cli, WatchesFoldersWithTheApplicationsConfiguration) {
    const fs::path home = dir.path() / "home";
    const fs::path data = dir.path() / "data";
    fs::create_directories(home / "Documents");
    fs::create_directories(data);
    writeFile(dir.file("key"), std::string("folder key\n"));
    const std::string environment = "HOME=" + shellQuote(home.string()) +
                                    " XDG_CONFIG_HOME=" + shellQuote((home / "config").string());
    const auto run = [&](const std::string& arguments) { return cli(arguments, environment); };

    EXPECT_EQ(run("watch add " + shellQuote(data.string()) + " --password-file " +
                  shellQuote(dir.file("key")))
                  .status,
              0);
    EXPECT_EQ(run("watch add " + shellQuote(data.string()) + " --password-file " +
                  shellQuote(dir.file("key")))
                  .status,
              1)
        << "a listed folder keeps its key";
    EXPECT_EQ(run("watch option delete-original on").status, 0);
    const auto listed = run("watch list");
    EXPECT_TRUE(contains(listed.output, "Folder: " + data.string()));
    EXPECT_TRUE(contains(listed.output, "Delete original: on"));
    EXPECT_TRUE(contains(listed.output, "Running: no"));
    EXPECT_FALSE(contains(listed.output, "folder key")) << "keys are never shown";
    EXPECT_EQ(run("watch option delete-original maybe").status, 2);
    EXPECT_EQ(run("watch frobnicate").status, 2);

    // Watch in the foreground, drop a file in, then stop with SIGINT.
    const std::string script =
        "env -u SELVARIN_PASSWORD " + environment + " " + shellQuote(SELVARIN_CLI_PATH) +
        " watch run >/dev/null 2>&1 & pid=$!; sleep 1; env -u SELVARIN_PASSWORD " + environment +
        " " + shellQuote(SELVARIN_CLI_PATH) + " watch run 2>&1; echo second=$?; echo content > " +
        shellQuote((data / "new.txt").string()) + "; for i in $(seq 200); do [ -f " +
        shellQuote((data / "new.txt.encrypted").string()) + " ] && [ ! -f " +
        shellQuote((data / "new.txt").string()) +
        " ] && break; sleep 0.1; done; kill -INT $pid; wait $pid; echo status=$?";
    const auto watched = runCommand("bash -c " + shellQuote(script));
    EXPECT_TRUE(contains(watched.output, "status=0")) << watched.output;
    EXPECT_TRUE(contains(watched.output, "watching already runs in another process"))
        << watched.output;
    EXPECT_TRUE(contains(watched.output, "second=1")) << "one watching process per user";
    EXPECT_EQ(listFolder(data), std::vector<std::string>{"new.txt.encrypted"});
    EXPECT_TRUE(selvarin::engine::AdvancedEncryptionService::validatePassword(
        (data / "new.txt.encrypted").string(), "folder key"));
    const auto log = run("watch log");
    EXPECT_TRUE(contains(log.output, "] File encrypted: new.txt (new format)")) << log.output;
    EXPECT_EQ(run("watch remove " + shellQuote(data.string())).status, 0);
    EXPECT_FALSE(contains(run("watch list").output, "Folder:"));
}

TEST_F(Cli, HelpForEveryCommand) {
    for (const std::string command :
         {"encrypt", "decrypt", "verify", "info", "hide", "restore", "hidden", "watch"}) {
        const auto result = cli(command + " --help");
        EXPECT_EQ(result.status, 0) << command;
        EXPECT_TRUE(contains(result.output, "Usage: selvarin-cli " + command)) << result.output;
    }
    const auto general = cli("--help");
    EXPECT_EQ(general.status, 0);
    EXPECT_TRUE(contains(general.output, "Commands:"));
}
