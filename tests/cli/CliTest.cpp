// Drives the real selvarin-cli binary the way a script would.
#include "engine/format/AdvancedEncryptionService.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

using namespace selvarin::testing;
namespace fs = std::filesystem;

namespace {

// setsid detaches from any controlling terminal, so no test can stop at a password prompt.
CommandResult cli(const std::string& arguments, const std::string& environment = "") {
    // env -u drops any inherited SELVARIN_PASSWORD, so a password reaches the binary only through
    // the environment argument placed after it. setsid -w waits for the child, so status is the
    // CLI's own exit code. 2>&1 folds standard error into output, and standard input comes from
    // /dev/null.
    return runCommand("env -u SELVARIN_PASSWORD " + environment + " setsid -w " +
                      shellQuote(SELVARIN_CLI_PATH) + " " + arguments + " 2>&1 </dev/null");
}

// A plain substring test; output checks match fragments, not whole lines.
bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// Every test gets its own temporary folder; SetUp writes the password file with a trailing newline
// before each test body runs.
class Cli : public ::testing::Test {
protected:
    TempDir dir;
    std::string passwordFile = dir.file("password.txt");

    void SetUp() override { writeFile(passwordFile, std::string("s3cret pass\n")); }

    // Quotes a path inside the test folder for the shell, so names with spaces or control
    // characters stay one argument.
    std::string q(const std::string& name) const { return shellQuote(dir.file(name)); }
};

// Builds file names such as numbered(2, ".encrypted") giving "f2.encrypted", so sources and
// containers pair up by index.
std::string numbered(int i, const char* suffix = "") {
    std::string name = "f";
    name += std::to_string(i);
    name += suffix;
    return name;
}

} // namespace

// Four files of 1000, 2000, 3000 and 4000 bytes are encrypted together with two jobs, then
// decrypted with the password from the environment instead of the file.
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
    // The originals are removed first, since decrypt is expected to refuse an existing output
    // without force.
    for (int i = 0; i < 4; ++i) {
        fs::remove(dir.file(numbered(i)));
    }
    std::string containers;
    for (int i = 0; i < 4; ++i) {
        containers += " " + q(numbered(i, ".encrypted"));
    }
    // The inner single quotes keep the space, so the password is "s3cret pass", matching the
    // file's first line without its newline.
    const auto again = cli("decrypt" + containers, "SELVARIN_PASSWORD='s3cret pass'");
    ASSERT_EQ(again.status, 0) << again.output;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(readFile(dir.file(numbered(i))), contents[static_cast<std::size_t>(i)]);
        // Decrypting leaves each container in place.
        EXPECT_TRUE(fs::exists(dir.file(numbered(i, ".encrypted")))) << "never deleted";
    }
}

// The missing file sits between two good ones: the run exits 1 and names that file, but both
// neighbours are still encrypted.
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
    // A wrong password fails with status 1 and the given password text never appears in the
    // output.
    EXPECT_FALSE(contains(wrong.output, "nope")) << "a password is never printed";
}

TEST_F(Cli, PreflightErrorsSkipAFileAndWarningsAreShown) {
    writeFile(dir.file("plain"), std::string("plain text"));
    ASSERT_EQ(cli("encrypt " + q("plain"), "SELVARIN_PASSWORD=pw").status, 0);

    // Encrypting a container again is only a warning: status 0 and a second container with the
    // suffix doubled.
    const auto again = cli("encrypt " + q("plain.encrypted"), "SELVARIN_PASSWORD=pw");
    EXPECT_EQ(again.status, 0);
    EXPECT_TRUE(contains(again.output, dir.file("plain.encrypted") +
                                           ": warning: File is already encrypted (Binary Format)"))
        << again.output;
    EXPECT_TRUE(fs::exists(dir.file("plain.encrypted.encrypted")));

    fs::remove(dir.file("plain"));
    // One at a time: the first file's output replaces the second file, which an operation
    // running at the same moment would rightly refuse to take for the file it began to read.
    const auto mixed = cli("decrypt --force --jobs 1 " + q("plain.encrypted.encrypted") + " " +
                               q("plain.encrypted"),
                           "SELVARIN_PASSWORD=pw");
    EXPECT_EQ(mixed.status, 0) << mixed.output;
    EXPECT_EQ(readFile(dir.file("plain")),
              (Bytes{'p', 'l', 'a', 'i', 'n', ' ', 't', 'e', 'x', 't'}));

    const auto notContainer =
        cli("decrypt -f " + q("plain") + " " + q("plain.encrypted"), "SELVARIN_PASSWORD=pw");
    EXPECT_EQ(notContainer.status, 1);
    EXPECT_TRUE(contains(notContainer.output,
                         dir.file("plain") + ": File is not encrypted and cannot be decrypted"));
    EXPECT_TRUE(contains(notContainer.output, "Decrypted: " + dir.file("plain.encrypted")));
}

TEST_F(Cli, VerifyAndInfo) {
    // 2,000,000 random bytes are expected to show as two chunks in the info output.
    writeFile(dir.file("a"), randomData(2'000'000));
    ASSERT_EQ(cli("encrypt " + q("a"), "SELVARIN_PASSWORD=right").status, 0);

    // verify exits 0 only for a container with the right password, and 1 for a wrong password or a
    // plain file.
    EXPECT_EQ(cli("verify " + q("a.encrypted"), "SELVARIN_PASSWORD=right").status, 0);
    EXPECT_EQ(cli("verify " + q("a.encrypted"), "SELVARIN_PASSWORD=wrong").status, 1);
    EXPECT_EQ(cli("verify " + q("a"), "SELVARIN_PASSWORD=right").status, 1);

    // info is run with no password source at all and must still succeed.
    const auto info = cli("info " + q("a.encrypted"));
    ASSERT_EQ(info.status, 0) << info.output;
    const Bytes header = readFile(dir.file("a.encrypted"));
    EXPECT_TRUE(contains(info.output, "Mode: 1 (AES-256-GCM, every chunk authenticated)"))
        << info.output;
    // The salt shown must equal the 16 bytes at offset 40 of the container, and the nonce the 12
    // bytes at offset 56, both as hex.
    EXPECT_TRUE(contains(info.output, "Salt: " + toHex(header.data() + 40, 16)));
    EXPECT_TRUE(contains(info.output, "Nonce: " + toHex(header.data() + 56, 12)));
    EXPECT_TRUE(contains(info.output, "Body length: 2000000 bytes"));
    EXPECT_TRUE(contains(info.output, "Chunks: 2"));
    // info on a plain file exits 1.
    EXPECT_EQ(cli("info " + q("a")).status, 1);
}

TEST_F(Cli, UsageErrorsExitWithTwo) {
    writeFile(dir.file("a"), std::string("x"));
    // Each line is a malformed command: no command, an unknown one, no files, a password on the
    // command line, a job count of zero or not a number, two files for verify, --jobs with info,
    // and --password-file without its value. Each must exit 2 and print the usage text.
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
    // No password source ends with status 2 before anything is written, so no container appears.
    EXPECT_EQ(noPassword.status, 2);
    EXPECT_TRUE(contains(noPassword.output, "no password"));
    EXPECT_FALSE(fs::exists(dir.file("a.encrypted")));
}

TEST_F(Cli, HidesListsAndRestoresWithTheApplicationsStore) {
    const fs::path home = dir.path() / "home";
    fs::create_directories(home / "Documents");
    // HOME and XDG_CONFIG_HOME point into the test folder, so the hidden-file store and its config
    // file are created there.
    const std::string environment = "HOME=" + shellQuote(home.string()) +
                                    " XDG_CONFIG_HOME=" + shellQuote((home / "config").string());
    writeFile(dir.file("one.txt"), std::string("one"));
    writeFile(dir.file("two.txt"), std::string("two"));

    const auto hidden =
        cli("hide " + q("one.txt") + " " + q("two.txt") + " " + q("absent"), environment);
    // An absent file fails the run with status 1, while the others are still hidden and the config
    // file is created.
    EXPECT_EQ(hidden.status, 1) << hidden.output;
    EXPECT_TRUE(contains(hidden.output, dir.file("absent") + ": Exception: File does not exist"));
    EXPECT_FALSE(fs::exists(dir.file("one.txt")));
    EXPECT_TRUE(fs::exists(home / "config" / "Selvarin" / "Selvarin.conf"));

    const auto listed = cli("hidden", environment);
    ASSERT_EQ(listed.status, 0);
    const std::string storage = (home / "Documents" / "secure_storage").string();
    // Each listing line is the original path, a tab, then the stored path under
    // Documents/secure_storage.
    const auto firstLine = listed.output.substr(0, listed.output.find('\n'));
    EXPECT_TRUE(firstLine.starts_with(dir.file("one.txt") + "\t" + storage + "/")) << firstLine;
    // Takes the text after the last tab, dropping the final newline: for "a\tbc\n", size 5 and tab
    // at 1 give substr(2, 2), which is "bc". This relies on two.txt being listed last.
    const std::string storedTwo = listed.output.substr(
        listed.output.rfind('\t') + 1, listed.output.size() - listed.output.rfind('\t') - 2);

    // restore takes either the original path or the stored path; both files come back.
    EXPECT_EQ(cli("restore " + q("one.txt") + " " + shellQuote(storedTwo), environment).status, 0);
    EXPECT_TRUE(fs::exists(dir.file("one.txt")));
    EXPECT_TRUE(fs::exists(dir.file("two.txt")));
    // With nothing hidden, the listing is empty, and restoring again reports "Not a hidden file"
    // with status 1.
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

    // Adding a folder exits 0; adding the same folder again exits 1 and keeps its first key.
    EXPECT_EQ(run("watch add " + shellQuote(data.string()) + " --password-file " +
                  shellQuote(dir.file("key")))
                  .status,
              0);
    EXPECT_EQ(run("watch add " + shellQuote(data.string()) + " --password-file " +
                  shellQuote(dir.file("key")))
                  .status,
              1)
        << "a listed folder keeps its key";
    // The delete-original option set here is why only the container is left after watching.
    EXPECT_EQ(run("watch option delete-original on").status, 0);
    const auto listed = run("watch list");
    EXPECT_TRUE(contains(listed.output, "Folder: " + data.string()));
    EXPECT_TRUE(contains(listed.output, "Delete original: on"));
    EXPECT_TRUE(contains(listed.output, "Running: no"));
    EXPECT_FALSE(contains(listed.output, "folder key")) << "keys are never shown";
    // An option value other than on or off, and an unknown watch subcommand, both exit 2.
    EXPECT_EQ(run("watch option delete-original maybe").status, 2);
    EXPECT_EQ(run("watch frobnicate").status, 2);

    // Watch in the foreground, drop a file in, then stop with SIGINT.
    const std::string script =
        "env -u SELVARIN_PASSWORD " + environment + " " + shellQuote(SELVARIN_CLI_PATH) +
        " watch run >" + shellQuote(dir.file("watch.out")) +
        " 2>&1 & pid=$!; for i in $(seq 600); do grep -q '^Watching ' " +
        shellQuote(dir.file("watch.out")) +
        " && break; sleep 0.05; done; env -u SELVARIN_PASSWORD " + environment + " " +
        shellQuote(SELVARIN_CLI_PATH) + " watch run 2>&1; echo second=$?; echo content > " +
        shellQuote((data / "new.txt").string()) + "; for i in $(seq 200); do [ -f " +
        shellQuote((data / "new.txt.encrypted").string()) + " ] && [ ! -f " +
        shellQuote((data / "new.txt").string()) +
        " ] && break; sleep 0.1; done; kill -INT $pid; wait $pid; echo status=$?";
    // The script starts a watch in the background and waits up to 600 x 0.05 s for a line starting
    // "Watching ". A second watch run must then fail with status 1. Next a file is dropped in, and
    // the script waits up to 200 x 0.1 s for its container to appear and the original to go, then
    // sends SIGINT and records the first watcher's exit status.
    const auto watched = runCommand("bash -c " + shellQuote(script));
    EXPECT_TRUE(contains(watched.output, "status=0")) << watched.output;
    EXPECT_TRUE(contains(watched.output, "watching already runs in another process"))
        << watched.output;
    EXPECT_TRUE(contains(watched.output, "second=1")) << "one watching process per user";
    EXPECT_EQ(listFolder(data), std::vector<std::string>{"new.txt.encrypted"});
    // The container must open with the folder's key, without the newline of its key file.
    EXPECT_TRUE(selvarin::engine::AdvancedEncryptionService::validatePassword(
        (data / "new.txt.encrypted").string(), "folder key"));
    // The watch log records the encryption with the file's name.
    const auto log = run("watch log");
    EXPECT_TRUE(contains(log.output, "] File encrypted: new.txt (new format)")) << log.output;
    // After removal the folder no longer shows in the list.
    EXPECT_EQ(run("watch remove " + shellQuote(data.string())).status, 0);
    EXPECT_FALSE(contains(run("watch list").output, "Folder:"));
}

TEST_F(Cli, HelpForEveryCommand) {
    // Each command's --help exits 0 with its own usage line; the general --help lists the
    // commands.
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

namespace {

// Standard output alone, standard error thrown away.
CommandResult cliOutput(const std::string& arguments, const std::string& environment = "") {
    // Same setup as cli(), but standard error goes to /dev/null, so checks see standard output
    // alone.
    return runCommand("env -u SELVARIN_PASSWORD " + environment + " setsid -w " +
                      shellQuote(SELVARIN_CLI_PATH) + " " + arguments + " 2>/dev/null </dev/null");
}

} // namespace

TEST_F(Cli, AnExistingOutputIsReplacedOnlyWithForce) {
    writeFile(dir.file("doc.txt"), std::string("new text"));
    writeFile(dir.file("doc.txt.encrypted"), std::string("made with another password"));
    // Without --force an existing container is left untouched, its bytes unchanged, and the run
    // exits 1 naming the destination.
    const auto refused = cli("encrypt " + q("doc.txt"), "SELVARIN_PASSWORD=pw");
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(contains(refused.output, "A file already exists at the destination, path = '" +
                                             dir.file("doc.txt.encrypted") + "'"))
        << refused.output;
    const std::string other = "made with another password";
    EXPECT_EQ(readFile(dir.file("doc.txt.encrypted")), Bytes(other.begin(), other.end()));
    ASSERT_EQ(cli("encrypt --force " + q("doc.txt"), "SELVARIN_PASSWORD=pw").status, 0);

    writeFile(dir.file("doc.txt"), std::string("newer text"));
    // Decrypting onto an existing doc.txt fails the same way and keeps "newer text".
    const auto kept = cli("decrypt " + q("doc.txt.encrypted"), "SELVARIN_PASSWORD=pw");
    EXPECT_EQ(kept.status, 1);
    EXPECT_TRUE(contains(kept.output, dir.file("doc.txt.encrypted") + ": FileSystemException: A "
                                                                      "file already exists"));
    EXPECT_EQ(readFile(dir.file("doc.txt")),
              Bytes({'n', 'e', 'w', 'e', 'r', ' ', 't', 'e', 'x', 't'}));
    // The listing must match exactly, so the failed decrypt leaves no other file behind.
    EXPECT_EQ(listFolder(dir.path()),
              (std::vector<std::string>{"doc.txt", "doc.txt.encrypted", "password.txt"}));
    // With --force, doc.txt is replaced by the decrypted "new text".
    ASSERT_EQ(cli("decrypt --force " + q("doc.txt.encrypted"), "SELVARIN_PASSWORD=pw").status, 0);
    EXPECT_EQ(readFile(dir.file("doc.txt")), Bytes({'n', 'e', 'w', ' ', 't', 'e', 'x', 't'}));
}

TEST_F(Cli, DamagedContainersDecryptToNothingAndRekeyUpgrades) {
    writeFile(dir.file("a"), randomData(5000));
    const Bytes plain = readFile(dir.file("a"));
    ASSERT_EQ(cli("encrypt " + q("a"), "SELVARIN_PASSWORD=old").status, 0);
    fs::remove(dir.file("a"));
    Bytes bytes = readFile(dir.file("a.encrypted"));
    // Flipping the lowest bit of byte 500 damages the container; decrypt then exits 1, prints no
    // "Decrypted:" line and leaves no output file.
    bytes[500] ^= 1;
    writeFile(dir.file("a.encrypted"), bytes);
    const auto damaged = cli("decrypt " + q("a.encrypted"), "SELVARIN_PASSWORD=old");
    EXPECT_EQ(damaged.status, 1);
    EXPECT_TRUE(
        contains(damaged.output, "The file is damaged or was changed; nothing was decrypted"))
        << damaged.output;
    EXPECT_FALSE(contains(damaged.output, "Decrypted:"));
    EXPECT_FALSE(fs::exists(dir.file("a")));

    // Flipping the same bit again restores the container byte for byte.
    bytes[500] ^= 1;
    writeFile(dir.file("a.encrypted"), bytes);
    writeFile(dir.file("new-password"), std::string("new one\n"));
    // rekey reads the old password from the environment and the new one from a file, dropping its
    // newline.
    const auto rekeyed = cli("rekey --new-password-file " + shellQuote(dir.file("new-password")) +
                                 " " + q("a.encrypted"),
                             "SELVARIN_PASSWORD=old");
    ASSERT_EQ(rekeyed.status, 0) << rekeyed.output;
    EXPECT_TRUE(contains(rekeyed.output, "Rekeyed: " + dir.file("a.encrypted")));
    // After rekeying only the new password opens the container, and it still decrypts to the
    // original bytes.
    EXPECT_FALSE(selvarin::engine::AdvancedEncryptionService::validatePassword(
        dir.file("a.encrypted"), "old"));
    ASSERT_EQ(cli("decrypt " + q("a.encrypted"), "SELVARIN_PASSWORD='new one'").status, 0);
    EXPECT_EQ(readFile(dir.file("a")), plain);
    // Standard output alone is checked: the rekeyed container reports format version 3 and the
    // same 5000-byte body.
    const auto info = cliOutput("info " + q("a.encrypted"));
    EXPECT_TRUE(contains(info.output, "Format version: 3 (body authenticated)")) << info.output;
    EXPECT_TRUE(contains(info.output, "Body length: 5000 bytes")) << info.output;
}

TEST_F(Cli, PasswordsMustBeUtf8ForEveryCommand) {
    writeFile(dir.file("a"), std::string("alpha"));
    ASSERT_EQ(cli("encrypt " + q("a"), "SELVARIN_PASSWORD=pw").status, 0);
    // A byte 0xE4 followed by 's' is not valid UTF-8, so every command taking a password must
    // refuse it with status 2.
    writeFile(dir.file("latin1"), Bytes{'p', 0xE4, 's', 's'});
    for (const std::string command : {"encrypt --force", "decrypt --force", "verify"}) {
        SCOPED_TRACE(command);
        // encrypt needs the plain file as input; decrypt and verify need the container.
        const std::string file = command == "encrypt --force" ? q("a") : q("a.encrypted");
        const auto refused =
            cli(command + " --password-file " + shellQuote(dir.file("latin1")) + " " + file);
        EXPECT_EQ(refused.status, 2);
        EXPECT_TRUE(contains(refused.output, "is not valid UTF-8 text")) << refused.output;
    }
    // The same byte supplied through the environment variable is refused too.
    EXPECT_EQ(cli("verify " + q("a.encrypted"), "SELVARIN_PASSWORD=$(printf 'p\\344ss')").status,
              2);
}

TEST_F(Cli, FileNamesThatAreNotUtf8) {
    // Encrypt, verify, info and decrypt all accept a path whose bytes are not UTF-8.
    const std::string name = std::string("caf") + '\xE9' + ".txt"; // Latin-1, not UTF-8
    const std::string path = dir.file(name);
    writeFile(path, std::string("bytes"));
    const auto encrypted = cli("encrypt " + shellQuote(path), "SELVARIN_PASSWORD=pw");
    ASSERT_EQ(encrypted.status, 0) << encrypted.output;
    EXPECT_EQ(cli("verify " + shellQuote(path + ".encrypted"), "SELVARIN_PASSWORD=pw").status, 0);
    EXPECT_EQ(cliOutput("info " + shellQuote(path + ".encrypted")).status, 0);
    fs::remove(path);
    ASSERT_EQ(cli("decrypt " + shellQuote(path + ".encrypted"), "SELVARIN_PASSWORD=pw").status, 0);
    EXPECT_EQ(readFile(path), Bytes({'b', 'y', 't', 'e', 's'}));

    const fs::path home = dir.path() / "home";
    fs::create_directories(home / "Documents");
    // hide refuses such a name with status 1 and leaves the file where it was.
    const auto hidden = cli("hide " + shellQuote(path),
                            "HOME=" + shellQuote(home.string()) +
                                " XDG_CONFIG_HOME=" + shellQuote((home / "config").string()));
    EXPECT_EQ(hidden.status, 1);
    EXPECT_TRUE(contains(hidden.output, "not valid UTF-8 text")) << hidden.output;
    EXPECT_TRUE(fs::exists(path));
}

TEST_F(Cli, ListingsGoToStandardOutputWithControlCharactersEscaped) {
    const fs::path home = dir.path() / "home";
    fs::create_directories(home / "Documents");
    const std::string environment = "HOME=" + shellQuote(home.string()) +
                                    " XDG_CONFIG_HOME=" + shellQuote((home / "config").string());
    // The name holds a newline, a backslash and a tab, all of which the listing must escape.
    const std::string name = "two\nlines\\and\ttab.txt";
    writeFile(dir.file(name), std::string("x"));
    writeFile(dir.file("plain.txt"), std::string("y"));
    ASSERT_EQ(cli("hide " + q(name) + " " + q("plain.txt"), environment).status, 0);

    const auto listed = cliOutput("hidden", environment);
    ASSERT_EQ(listed.status, 0);
    // A newline shows as \x0a, a tab as \x09 and a backslash is doubled, so two hidden files give
    // exactly two lines.
    const std::string shownName = dir.file("two\\x0alines\\\\and\\x09tab.txt");
    EXPECT_TRUE(listed.output.starts_with(shownName + "\t")) << listed.output;
    EXPECT_EQ(std::count(listed.output.begin(), listed.output.end(), '\n'), 2)
        << "one line per hidden file";

    // restore takes the name as it was shown.
    ASSERT_EQ(cli("restore " + shellQuote(shownName), environment).status, 0);
    EXPECT_EQ(readFile(dir.file(name)), Bytes{'x'});

    fs::create_directories(dir.path() / "data");
    writeFile(dir.file("key"), std::string("k\n"));
    // The watch commands are run with the same redirected home to check that they write only to
    // standard output and succeed.
    ASSERT_EQ(cli("watch add " + q("data") + " --password-file " + q("key"), environment).status,
              0);
    EXPECT_TRUE(
        contains(cliOutput("watch list", environment).output, "Folder: " + dir.file("data")));
    EXPECT_EQ(cliOutput("watch log", environment).status, 0);
}

TEST_F(Cli, FailedPreferencesWritesFailTheWatchCommands) {
    const fs::path home = dir.path() / "home";
    fs::create_directories(home / "Documents");
    fs::create_directories(home / "config" / "Selvarin");
    fs::create_directories(dir.path() / "data");
    writeFile(dir.file("key"), std::string("k\n"));
    const std::string environment = "HOME=" + shellQuote(home.string()) +
                                    " XDG_CONFIG_HOME=" + shellQuote((home / "config").string());
    // A folder where the preferences file should be: nothing can be written there, even by root.
    fs::create_directories(home / "config" / "Selvarin" / "Selvarin.conf");
    const auto added = cli("watch add " + q("data") + " --password-file " + q("key"), environment);
    EXPECT_EQ(added.status, 1) << added.output;
    EXPECT_TRUE(contains(added.output, "Selvarin.conf")) << "the error names the preferences file";
    EXPECT_EQ(cli("watch option delete-original on", environment).status, 1);
}

TEST_F(Cli, CoreDumpsAreOffWhileTheProgramRuns) {
    // verify waits to open the password file, a FIFO, while its limits are read.
    const std::string fifo = dir.file("fifo");
    // verify blocks opening the FIFO as its password file until a writer appears, which holds the
    // process still while its limits are read.
    ASSERT_EQ(runCommand("mkfifo " + shellQuote(fifo)).status, 0);
    // A hard limit of zero already forbids core dumps, so lowering it would prove nothing.
    if (runCommand("bash -c '[ \"$(ulimit -H -c)\" != 0 ]'").status != 0) {
        GTEST_SKIP() << "core dumps are off for every process here";
    }
    const auto probe = [&](const std::string& environment) {
        // The soft core limit is first raised to the hard one, and the loop waits up to 600 x 0.05
        // s for the process to block in wait_for_partner. Its core size line is read from /proc,
        // then "pw" is written to let it finish.
        const std::string script =
            "ulimit -S -c $(ulimit -H -c); env " + environment + " " +
            shellQuote(SELVARIN_CLI_PATH) + " verify --password-file " + shellQuote(fifo) + " " +
            q("password.txt") +
            " >/dev/null 2>&1 & pid=$!; for i in $(seq 600); do "
            "grep -q wait_for_partner /proc/$pid/wchan 2>/dev/null && break; sleep 0.05; done; "
            "grep 'Max core file size' /proc/$pid/limits; echo pw > " +
            shellQuote(fifo) + "; wait $pid";
        return runCommand("bash -c " + shellQuote(script)).output;
    };
    const std::string limits = probe("");
    // By default both soft and hard limits must read 0, while SELVARIN_ALLOW_DEBUGGING=1 must
    // leave them unchanged.
    EXPECT_TRUE(contains(limits, "Max core file size        0                    0")) << limits;
    const std::string debugging = probe("SELVARIN_ALLOW_DEBUGGING=1");
    EXPECT_FALSE(contains(debugging, "Max core file size        0                    0"))
        << debugging;
}
