#pragma once

#include <optional>
#include <string>

namespace selvarin::platform {

// Start at logon on Windows: the string value "Selvarin" under the user's Run key,
// HKCU\Software\Microsoft\Windows\CurrentVersion\Run, written directly through the registry calls.
// Its data is the executable's full path in double quotes, then " --startup", as the `reg`
// arguments of StartAtLogon write it.
class LogonRunValue final {
public:
    LogonRunValue() = delete;

    static constexpr const wchar_t* runKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
    static constexpr const wchar_t* valueName = L"Selvarin";

    // The value's data for an executable (UTF-8 path, made absolute with Windows separators).
    [[nodiscard]] static std::string commandFor(const std::string& executablePath);

    // Writes the value, replacing what is there, so every start follows the executable when it
    // moves. False with the system's reason in error when the registry refuses.
    [[nodiscard]] static bool write(const std::string& executablePath, std::string& error);

    // Writes the value and reports the outcome as one console line; never fails.
    static void registerProgram(const std::string& executablePath);

    // The value's data; none when there is no such string value.
    [[nodiscard]] static std::optional<std::string> read();

    // Removes the value; true also when it was not there.
    static bool remove();
};

} // namespace selvarin::platform
