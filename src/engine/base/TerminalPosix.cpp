/*
 * Opens /dev/tty directly, so a prompt reaches the user even when standard input and output are
 * redirected. Without a controlling terminal the open fails, and available() is false.
 */
#include "engine/base/Terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace selvarin::engine {

bool standardErrorIsTerminal() noexcept {
    return ::isatty(STDERR_FILENO) != 0;
}

TerminalPrompt::TerminalPrompt()
    : m_fd(::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY)) {}

TerminalPrompt::~TerminalPrompt() {
    if (m_fd >= 0) {
        ::close(m_fd);
    }
}

bool TerminalPrompt::available() const noexcept {
    return m_fd >= 0 && ::isatty(m_fd);
}

std::string TerminalPrompt::askHidden(const std::string& prompt) {
    write(prompt);
    termios saved{};
    const bool canHide = ::tcgetattr(m_fd, &saved) == 0;
    if (canHide) {
        termios hidden = saved;
        // Echo goes off but ECHONL stays on, so Enter still ends the line on screen; TCSAFLUSH
        // drops input typed before the prompt.
        hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        hidden.c_lflag |= ECHONL;
        ::tcsetattr(m_fd, TCSAFLUSH, &hidden);
    }
    std::string line;
    char c = 0;
    // Reading stops at '\n', at end of input or on a read error.
    while (::read(m_fd, &c, 1) == 1 && c != '\n') {
        line.push_back(c);
    }
    if (canHide) {
        ::tcsetattr(m_fd, TCSAFLUSH, &saved);
    }
    return line;
}

void TerminalPrompt::write(const std::string& text) noexcept {
    [[maybe_unused]] const auto written = ::write(m_fd, text.data(), text.size());
}

} // namespace selvarin::engine
