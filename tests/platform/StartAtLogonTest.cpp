/*
 * Tests start at logon: the Windows registry command is built and run through a fake `reg` tool,
 * and the XDG autostart entry is written, rewritten and then read back by real desktop tools.
 * FakeRegistryTool changes PATH for its own lifetime and puts it back when destroyed. Each test
 * that runs it declares it after its TempDir, so PATH is restored before that folder is removed.
 * consoleOf captures what a registration prints, so that its console lines can be compared
 * exactly.
 */
#include "platform/StartAtLogon.h"

#include "ProgramIdentity.h"
#include "support/Eventually.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include <gtest/gtest.h>

#include <filesystem>

using namespace selvarin::testing;
using selvarin::platform::StartAtLogon;
namespace fs = std::filesystem;

namespace {

// Puts a fake `reg` first on PATH for the test's life: it records its arguments, one per line,
// and answers with the given exit code and error output.
class FakeRegistryTool {
public:
    // Each run of the script replaces the log with one argument per line, writes errorOutput to
    // stderr and exits with exitCode. The tests can then check both the arguments that were passed
    // and how each exit code is reported.
    FakeRegistryTool(const TempDir& dir, int exitCode, const std::string& errorOutput)
        : m_log(dir.file("reg-arguments"))
        , m_oldPath(qgetenv("PATH")) {
        const fs::path bin = dir.path() / "bin";
        fs::create_directories(bin);
        writeFile((bin / "reg").string(),
                  "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " +
                      shellQuote(m_log) + "\necho " + shellQuote(errorOutput) + " >&2\nexit " +
                      std::to_string(exitCode) + "\n");
        // The script needs execute permission, or the lookup on PATH cannot run it.
        fs::permissions(bin / "reg", fs::perms::owner_all);
        // The fake folder goes in front, with the old PATH after it, so the fake `reg` is found
        // before any real one while /bin/sh and other tools can still be found.
        qputenv("PATH", QByteArray::fromStdString(bin.string()) + ":" + m_oldPath);
    }
    ~FakeRegistryTool() { qputenv("PATH", m_oldPath); }

    // Returns an empty list when `reg` never ran, because the log then does not exist.
    // SkipEmptyParts drops the empty piece after the last newline.
    [[nodiscard]] QStringList arguments() const {
        QFile file(QString::fromStdString(m_log));
        if (!file.open(QIODevice::ReadOnly)) {
            return {};
        }
        return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
    }

private:
    std::string m_log;
    QByteArray m_oldPath;
};

// Captures everything the action writes to stdout, using gtest's internal capture.
std::string consoleOf(const std::function<void()>& action) {
    ::testing::internal::CaptureStdout();
    action();
    return ::testing::internal::GetCapturedStdout();
}

} // namespace

TEST(StartAtLogon, WindowsRegistryToolGetsItsNineArguments) {
    const QString exe = "C:/Program Files/Selvarin/selvarin.exe";
    const auto command = StartAtLogon::windowsRegistryCommand(exe);
    EXPECT_EQ(command.program, "reg");
    // The /d value quotes the path because it has spaces, and uses backslashes: "C:\Program
    // Files\Selvarin\selvarin.exe" --startup.
    EXPECT_EQ(
        command.arguments,
        (QStringList{"add", R"(HKEY_CURRENT_USER\SOFTWARE\Microsoft\Windows\CurrentVersion\Run)",
                     "/v", "Selvarin", "/t", "REG_SZ", "/d",
                     "\"" + QDir::toNativeSeparators(exe) + "\" --startup", "/f"}));
}

TEST(StartAtLogon, WindowsRegistryOutcomesAreConsoleLines) {
    // The space in the path would split the argument if a shell stood between the caller and
    // `reg`.
    const QString exe = "/opt/selvarin dir/selvarin";
    {
        TempDir dir;
        FakeRegistryTool reg(dir, 0, "");
        EXPECT_EQ(consoleOf([&] { StartAtLogon::registerWithWindowsRegistry(exe); }),
                  "Successfully added app to Windows startup\n");
        EXPECT_EQ(reg.arguments(), StartAtLogon::windowsRegistryCommand(exe).arguments)
            << "passed as separate arguments, with no shell in between";
    }
    {
        TempDir dir;
        FakeRegistryTool reg(dir, 1, "ERROR: Access is denied.");
        EXPECT_EQ(consoleOf([&] { StartAtLogon::registerWithWindowsRegistry(exe); }),
                  "Failed to add app to startup: ERROR: Access is denied.\n");
    }
    {
        // With no `reg` on PATH the program cannot start. PATH is restored before the expectations
        // are checked.
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", "/nonexistent");
        const std::string line = consoleOf([&] { StartAtLogon::registerWithWindowsRegistry(exe); });
        qputenv("PATH", oldPath);
        // A position of 0 means the line begins with this prefix. The rest of the line comes from
        // the failed start and is not fixed.
        EXPECT_EQ(line.rfind("Error adding app to startup: ", 0), 0u) << line;
    }
}

TEST(StartAtLogon, XdgAutostartEntryIsWrittenAndRewritten) {
    const QString file = StartAtLogon::xdgAutostartFile();
    EXPECT_TRUE(file.startsWith(QDir::homePath())) << "the test's own home";
    // Registering an older place first lets the last check prove that the second registration
    // replaces the entry.
    StartAtLogon::registerWithXdgAutostart("/old/place/selvarin");
    const QString exe = R"(/opt/my "apps"/selvarin)";
    EXPECT_EQ(consoleOf([&] { StartAtLogon::registerWithXdgAutostart(exe); }),
              "Successfully added app to startup: " + file.toStdString() + "\n");
    // QSettings undoes the ini escaping, so these are the stored values. The raw text is checked
    // below.
    QSettings entry(file, QSettings::IniFormat);
    entry.beginGroup("Desktop Entry");
    EXPECT_EQ(entry.value("Type").toString(), "Application");
    EXPECT_EQ(entry.value("Name").toString(), "Selvarin");
    EXPECT_EQ(entry.value("Icon").toString(), QString::fromUtf8(selvarin::applicationId))
        << "the installed icon, named by the application id";
    QFile raw(file);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(raw.readAll());
    // A quote is escaped for the Exec quoting, and that backslash once more as a string value.
    EXPECT_TRUE(text.contains(R"(Exec="/opt/my \\"apps\\"/selvarin" --startup)"))
        << text.toStdString();
    // TryExec holds the plain path, with no quotes and no escapes.
    EXPECT_TRUE(text.contains("\nTryExec=/opt/my \"apps\"/selvarin\n")) << text.toStdString();
    EXPECT_FALSE(text.contains("/old/place"));
}

// The entry as desktops read it: desktop-file-validate accepts it, and GLib (which GNOME and most
// autostart implementations use) runs the program it names, with --startup, whatever characters
// its path holds (except "%": GLib looks for the program before it undoes the "%%" escape); once
// the program is gone, TryExec makes GLib skip the entry.
TEST(StartAtLogon, XdgAutostartEntryRunsTheProgramItNames) {
    // The test is skipped when either tool is missing.
    const auto validate = runCommand("command -v desktop-file-validate && command -v gio");
    if (validate.status != 0) {
        GTEST_SKIP() << "desktop-file-validate or gio missing (scripts/setup installs them)";
    }
    TempDir dir;
    // The quotes, $, backticks, backslash and spaces all have meaning to a shell or to Exec
    // quoting.
    const fs::path folder = dir.path() / R"(my "odd" $HOME `x` \ apps)";
    fs::create_directories(folder);
    const std::string program = (folder / "selvarin").string();
    const std::string record = dir.file("ran");
    // The script records $0 and its arguments joined by '|', so a correct launch gives
    // "program|--startup".
    writeFile(program, "#!/bin/sh\nprintf '%s|%s' \"$0\" \"$*\" > " + shellQuote(record) + "\n");
    fs::permissions(program, fs::perms::owner_all);

    StartAtLogon::registerWithXdgAutostart(QString::fromStdString(program));
    const std::string entry = StartAtLogon::xdgAutostartFile().toStdString();
    const auto validated = runCommand("desktop-file-validate " + shellQuote(entry) + " 2>&1");
    EXPECT_EQ(validated.status, 0) << validated.output;
    EXPECT_EQ(validated.output, "");

    // `gio launch` can return before the program has written anything, so the record is polled
    // until it is not empty.
    const auto launched = runCommand("gio launch " + shellQuote(entry) + " 2>&1");
    ASSERT_EQ(launched.status, 0) << launched.output;
    ASSERT_TRUE(eventually([&] { return fs::exists(record) && fs::file_size(record) > 0; }));
    const Bytes ran = readFile(record);
    EXPECT_EQ(std::string(ran.begin(), ran.end()), program + "|--startup");

    // Once the program is removed, TryExec names a missing file and the launch has to fail.
    fs::remove(program);
    const auto gone = runCommand("gio launch " + shellQuote(entry) + " 2>&1");
    EXPECT_NE(gone.status, 0) << "TryExec names a missing program: " << gone.output;
}
