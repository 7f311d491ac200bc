#pragma once

#include <string>

namespace selvarin::engine {

// Standard error goes to a terminal (where a progress bar can redraw its line).
[[nodiscard]] bool standardErrorIsTerminal() noexcept;

// The controlling terminal of this process, opened for a question, whatever standard input and
// output are; closed when this object dies.
class TerminalPrompt final {
public:
    TerminalPrompt();
    ~TerminalPrompt();
    TerminalPrompt(const TerminalPrompt&) = delete;
    TerminalPrompt& operator=(const TerminalPrompt&) = delete;

    // A terminal is there to ask.
    [[nodiscard]] bool available() const noexcept;
    // Writes prompt and reads one line without showing what is typed (where the terminal lets
    // its echo be turned off); the line comes without its '\n'.
    [[nodiscard]] std::string askHidden(const std::string& prompt);
    void write(const std::string& text) noexcept;

private:
    int m_fd;
};

} // namespace selvarin::engine
