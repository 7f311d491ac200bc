#include "engine/base/Terminal.h"

#include "engine/base/EngineError.h"

#include <io.h>
#include <stdio.h>

namespace selvarin::engine {

bool standardErrorIsTerminal() noexcept {
    return ::_isatty(::_fileno(stderr)) != 0;
}

// Asking at the console is not yet on Windows: no terminal is offered, so the caller asks for
// another source of the password.
TerminalPrompt::TerminalPrompt()
    : m_fd(-1) {}

TerminalPrompt::~TerminalPrompt() = default;

bool TerminalPrompt::available() const noexcept {
    return false;
}

std::string TerminalPrompt::askHidden(const std::string&) {
    throw GeneralError("Asking at the console is not yet on Windows");
}

void TerminalPrompt::write(const std::string&) noexcept {}

} // namespace selvarin::engine
