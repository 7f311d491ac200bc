/*
 * Reads, writes and removes the user's Run-key string value through the Win32 registry calls. The
 * quoted command text comes from commandOf, which both write and commandFor use, so the stored
 * data and the data callers compare against are built the same way. write reports failure through
 * its error out-parameter, and registerProgram turns that outcome into one console line. read
 * first asks the registry for the size and then fetches the value, while remove treats an absent
 * value as removed.
 */
#include "LogonRunValueWindows.h"

#include "engine/base/Console.h"
#include "engine/base/EngineError.h"
#include "engine/windows/WindowsPath.h"

#include <windows.h>

#include <vector>

namespace selvarin::platform {

namespace {

// The status becomes the engine's Windows error for writing the Run key, naming HKCU as where it
// happened, and only its text is kept.
std::string reasonOf(LSTATUS status) {
    return engine::windowsError("Cannot write the Run key", static_cast<DWORD>(status), "HKCU")
        .message();
}

// The double quotes keep a path with spaces as a single program name, so the text after the
// closing quote is read as the argument.
std::wstring commandOf(const std::string& executablePath) {
    return L"\"" + engine::plainWidePath(executablePath) + L"\" --startup";
}

} // namespace

std::string LogonRunValue::commandFor(const std::string& executablePath) {
    return engine::utf8Of(commandOf(executablePath));
}

bool LogonRunValue::write(const std::string& executablePath, std::string& error) {
    std::wstring command;
    // commandOf can throw EngineError when the path cannot be made wide, and that becomes a false
    // return carrying the error's message.
    try {
        command = commandOf(executablePath);
    } catch (const engine::EngineError& failure) {
        error = failure.message();
        return false;
    }
    HKEY key = nullptr;
    // The Run key is opened, or created if it is missing, with only the right to set values.
    LSTATUS status = ::RegCreateKeyExW(HKEY_CURRENT_USER, runKey, 0, nullptr, 0, KEY_SET_VALUE,
                                       nullptr, &key, nullptr);
    if (status != ERROR_SUCCESS) {
        error = reasonOf(status);
        return false;
    }
    // REG_SZ data counts its bytes with the terminating null.
    const auto bytes = static_cast<DWORD>((command.size() + 1) * sizeof(wchar_t));
    // A 20-character command gives (20 + 1) × 2 = 42 bytes, because wchar_t is two bytes on
    // Windows. The key is closed before the status is checked, so neither outcome leaves it open.
    status = ::RegSetValueExW(key, valueName, 0, REG_SZ,
                              reinterpret_cast<const BYTE*>(command.c_str()), bytes);
    ::RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        error = reasonOf(status);
        return false;
    }
    return true;
}

void LogonRunValue::registerProgram(const std::string& executablePath) {
    std::string error;
    if (write(executablePath, error)) {
        printLine("Successfully added app to Windows startup");
    } else {
        printLine("Failed to add app to startup: " + error);
    }
}

std::optional<std::string> LogonRunValue::read() {
    DWORD type = 0;
    DWORD bytes = 0;
    // With no buffer the call only reports the size in bytes. RRF_RT_REG_SZ makes a value of
    // another type fail, so the loop is skipped and the result is none.
    LSTATUS status =
        ::RegGetValueW(HKEY_CURRENT_USER, runKey, valueName, RRF_RT_REG_SZ, &type, nullptr, &bytes);
    // The value may grow between the two calls; asked again until the buffer holds it.
    std::vector<wchar_t> data;
    while (status == ERROR_SUCCESS || status == ERROR_MORE_DATA) {
        // One extra wide character is added beyond the reported size, so 42 bytes give room for 22
        // characters.
        data.assign(bytes / sizeof(wchar_t) + 1, L'\0');
        // The size is passed in as the buffer's capacity and comes back as the size of the data.
        bytes = static_cast<DWORD>(data.size() * sizeof(wchar_t));
        status = ::RegGetValueW(HKEY_CURRENT_USER, runKey, valueName, RRF_RT_REG_SZ, &type,
                                data.data(), &bytes);
        if (status == ERROR_SUCCESS) {
            // RegGetValueW ends the string with a null it counts in bytes.
            return engine::utf8Of(std::wstring_view(data.data()));
        }
    }
    // Reached when the value is missing, is not a string, or the registry fails in any other way.
    return std::nullopt;
}

bool LogonRunValue::remove() {
    const LSTATUS status = ::RegDeleteKeyValueW(HKEY_CURRENT_USER, runKey, valueName);
    // ERROR_FILE_NOT_FOUND means the value or the key is absent, which counts the same as a
    // removal.
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND;
}

} // namespace selvarin::platform
