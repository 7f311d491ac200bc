#include "StartAtLogon.h"

#include "ProgramIdentity.h"
#include "engine/base/Console.h"

#ifdef Q_OS_WIN
#include "LogonRunValueWindows.h"
#endif

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace selvarin::platform {

void StartAtLogon::registerProgram(const QString& executablePath) {
#ifdef Q_OS_WIN
    // Written through the registry calls: no process to start, and the system's own reason when
    // it refuses.
    LogonRunValue::registerProgram(executablePath.toStdString());
#else
    registerWithXdgAutostart(executablePath);
#endif
}

StartAtLogon::Command StartAtLogon::windowsRegistryCommand(const QString& executablePath) {
    return {QStringLiteral("reg"),
            {QStringLiteral("add"),
             QStringLiteral("HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"),
             QStringLiteral("/v"), QStringLiteral("Selvarin"), QStringLiteral("/t"),
             QStringLiteral("REG_SZ"), QStringLiteral("/d"),
             QLatin1Char('"') + QDir::toNativeSeparators(executablePath) +
                 QStringLiteral("\" --startup"),
             QStringLiteral("/f")}};
}

void StartAtLogon::registerWithWindowsRegistry(const QString& executablePath) {
    const Command command = windowsRegistryCommand(executablePath);
    QProcess process;
    // No shell: the path travels as one argument whatever characters it holds.
    process.start(command.program, command.arguments);
    if (!process.waitForStarted() || !process.waitForFinished()) {
        printLine("Error adding app to startup: " + process.errorString().toStdString());
        return;
    }
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0) {
        printLine("Successfully added app to Windows startup");
    } else {
        printLine("Failed to add app to startup: " +
                  QString::fromLocal8Bit(process.readAllStandardError()).trimmed().toStdString());
    }
}

QString StartAtLogon::xdgAutostartFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/autostart/selvarin.desktop");
}

namespace {

// A string value of a desktop entry: backslash and the line breaks escaped, and a leading space
// kept from being trimmed.
QString desktopEntryString(QString text) {
    text.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    text.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    text.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    text.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    if (text.startsWith(QLatin1Char(' '))) {
        text.replace(0, 1, QStringLiteral("\\s"));
    }
    return text;
}

// One Exec argument: inside double quotes ", `, $ and \ take a backslash, and % is doubled so
// that it is no field code. The string escaping above applies on top of that.
QString execArgument(QString argument) {
    for (const QString& special :
         {QStringLiteral("\\"), QStringLiteral("\""), QStringLiteral("`"), QStringLiteral("$")}) {
        argument.replace(special, QLatin1Char('\\') + special);
    }
    argument.replace(QLatin1Char('%'), QStringLiteral("%%"));
    return desktopEntryString(QLatin1Char('"') + argument + QLatin1Char('"'));
}

} // namespace

void StartAtLogon::registerWithXdgAutostart(const QString& executablePath) {
    const QString file = xdgAutostartFile();
    // TryExec hides the entry once the program is gone, instead of leaving a broken one.
    const QString entry =
        QStringLiteral("[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Selvarin\n"
                       "Comment=Protects your files with passwords\n"
                       "Icon=%1\n"
                       "TryExec=%2\n"
                       "Exec=%3 --startup\n"
                       "Terminal=false\n"
                       "X-GNOME-Autostart-enabled=true\n")
            .arg(QString::fromUtf8(applicationId), desktopEntryString(executablePath),
                 execArgument(executablePath));
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(entry.toUtf8()) < 0 || !out.commit()) {
        printLine("Error adding app to startup: cannot write " + file.toStdString() + ": " +
                  out.errorString().toStdString());
        return;
    }
    printLine("Successfully added app to startup: " + file.toStdString());
}

} // namespace selvarin::platform
