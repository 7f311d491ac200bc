#include "PasswordSource.h"

#include "ListingText.h"

#include <openssl/crypto.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <termios.h>
#include <unistd.h>

namespace selvarin::cli {

namespace {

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
    std::string content((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return stripOneLineEnding(std::move(content));
}

class Terminal final {
public:
    Terminal()
        : m_fd(::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY)) {}
    ~Terminal() {
        if (m_fd >= 0) {
            ::close(m_fd);
        }
    }
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    [[nodiscard]] bool available() const { return m_fd >= 0 && ::isatty(m_fd); }

    std::string ask(const std::string& prompt) {
        write(prompt);
        termios saved{};
        const bool canHide = ::tcgetattr(m_fd, &saved) == 0;
        if (canHide) {
            termios hidden = saved;
            hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            hidden.c_lflag |= ECHONL;
            ::tcsetattr(m_fd, TCSAFLUSH, &hidden);
        }
        std::string line;
        char c = 0;
        while (::read(m_fd, &c, 1) == 1 && c != '\n') {
            line.push_back(c);
        }
        if (canHide) {
            ::tcsetattr(m_fd, TCSAFLUSH, &saved);
        }
        return stripOneLineEnding(std::move(line));
    }

    void write(const std::string& text) {
        [[maybe_unused]] const auto written = ::write(m_fd, text.data(), text.size());
    }

private:
    int m_fd;
};

} // namespace

namespace {

std::string fromSource(const PasswordRequest& request, std::string& source) {
    if (request.passwordFile) {
        source = "password file '" + escapedForListing(*request.passwordFile) + "'";
        return readPasswordFile(*request.passwordFile);
    }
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

void wipePassword(std::string& password) noexcept {
    if (!password.empty()) {
        OPENSSL_cleanse(password.data(), password.size());
    }
    password.clear();
}

} // namespace selvarin::cli
