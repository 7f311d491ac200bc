#pragma once

#include <QString>
#include <QStringList>

namespace selvarin::platform {

// Registers the program to start when the user logs on, rewritten at every start so that it
// follows the executable when it moves. Never fails: each outcome is one console line.
class StartAtLogon final {
public:
    StartAtLogon() = delete;

    // The platform's registration for the running executable.
    static void registerProgram(const QString& executablePath);

    // Windows: `reg` with the value "Selvarin" under the user's Run key.
    struct Command {
        QString program;
        QStringList arguments;
    };
    [[nodiscard]] static Command windowsRegistryCommand(const QString& executablePath);
    static void registerWithWindowsRegistry(const QString& executablePath);

    // Linux desktops: an XDG autostart entry, by default ~/.config/autostart/selvarin.desktop.
    [[nodiscard]] static QString xdgAutostartFile();
    static void registerWithXdgAutostart(const QString& executablePath);
};

} // namespace selvarin::platform
