/*
 * Gets a password from a named file, the environment or a hidden terminal prompt, taking the first
 * source available, and rejects any that is not UTF-8 text. fromSource also records which source
 * answered, so obtainPassword's error can name it. A password refused for a mismatch or for bad
 * text is wiped before the exception leaves.
 */
#include "PasswordSource.h"

#include "ListingText.h"

#include "engine/base/Terminal.h"
#include "engine/crypto/Crypto.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>

namespace selvarin::cli {

namespace {

// Only one line ending is removed. "pw\n\n" keeps one "\n", and a trailing lone "\r" or trailing
// spaces stay part of the password.
std::string stripOneLineEnding(std::string text) {
    if (text.ends_with("\r\n")) {
        text.resize(text.size() - 2);
    } else if (text.ends_with('\n')) {
        text.pop_back();
    }
    return text;
}

std::string readPasswordFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        throw PasswordUnavailable{"cannot read password file '" + path +
                                  "': " + std::strerror(errno)};
    }
    // Read whole and in binary mode, so inner newlines and any bytes stay part of the password.
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return stripOneLineEnding(std::move(content));
}

class Terminal final {
public:
    [[nodiscard]] bool available() const { return m_prompt.available(); }

    std::string ask(const std::string& prompt) {
        return stripOneLineEnding(m_prompt.askHidden(prompt));
    }

private:
    engine::TerminalPrompt m_prompt;
};

} // namespace

namespace {

std::string fromSource(const PasswordRequest& request, std::string& source) {
    if (request.passwordFile) {
        // The name is escaped only for messages; the file is opened by the path as typed.
        source = "password file '" + escapedForListing(*request.passwordFile) + "'";
        return readPasswordFile(*request.passwordFile);
    }
    // Used whenever the variable is set; the terminal is asked only when it is not.
    if (const char* fromEnvironment = std::getenv(request.environmentVariable)) {
        source = request.environmentVariable;
        return fromEnvironment;
    }
    Terminal terminal;
    if (!terminal.available()) {
        throw PasswordUnavailable{std::string("no password: use --password-file, ") +
                                  request.environmentVariable + " or a terminal"};
    }
    source = "terminal";
    std::string password = terminal.ask(request.prompt);
    // The repeat is wiped whatever the comparison gives, so on a match only the returned password
    // remains in memory.
    if (request.confirm) {
        std::string repeated = terminal.ask("Repeat password: ");
        const bool same = repeated == password;
        wipePassword(repeated);
        if (!same) {
            wipePassword(password);
            throw PasswordUnavailable{"the passwords do not match"};
        }
    }
    return password;
}

} // namespace

std::string obtainPassword(const PasswordRequest& request) {
    std::string source;
    std::string password = fromSource(request, source);
    if (!isValidUtf8(password)) {
        wipePassword(password);
        throw PasswordUnavailable{"the password from the " + source + " is not valid UTF-8 text"};
    }
    return password;
}

// Clears the string after overwriting it, so it reads as empty; an already empty string is just
// cleared.
void wipePassword(std::string& password) noexcept {
    if (!password.empty()) {
        engine::crypto::wipe(
            std::span(reinterpret_cast<std::uint8_t*>(password.data()), password.size()));
    }
    password.clear();
}

} // namespace selvarin::cli
