/*
 * Each error kind gets a fixed prefix in text(), and a file-system error adds its path in quotes
 * after the message.
 */
#include "engine/base/EngineError.h"

#include <cstring>
#include <utility>

namespace selvarin::engine {

EngineError::EngineError(std::string message)
    : m_message(std::move(message)) {}

FileSystemError::FileSystemError(std::string message, std::string path)
    : EngineError(std::move(message))
    , m_path(std::move(path)) {}

std::string FileSystemError::text() const {
    return "FileSystemException: " + message() + ", path = '" + m_path + "'";
}

std::string FormatError::text() const {
    return "FormatException: " + message();
}

std::string GeneralError::text() const {
    return "Exception: " + message();
}

// Any exception that is not an EngineError is wrapped as a GeneralError, so its what() gets the
// "Exception: " prefix.
std::string errorText(const std::exception& error) {
    if (const auto* engineError = dynamic_cast<const EngineError*>(&error)) {
        return engineError->text();
    }
    return GeneralError(error.what()).text();
}

FileSystemError systemError(const std::string& what, int errorNumber, const std::string& path) {
    return FileSystemError(what + ": " + std::strerror(errorNumber), path);
}

} // namespace selvarin::engine
