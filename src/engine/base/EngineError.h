#pragma once

#include <exception>
#include <string>

namespace selvarin::engine {

// Every failure the engine reports is one of three kinds; screens and the
// command line show them through text(), never through what().
class EngineError : public std::exception {
public:
    explicit EngineError(std::string message);

    [[nodiscard]] const std::string& message() const noexcept { return m_message; }
    [[nodiscard]] virtual std::string text() const = 0;
    [[nodiscard]] const char* what() const noexcept override { return m_message.c_str(); }

private:
    std::string m_message;
};

class FileSystemError final : public EngineError {
public:
    FileSystemError(std::string message, std::string path);

    [[nodiscard]] const std::string& path() const noexcept { return m_path; }
    [[nodiscard]] std::string text() const override;

private:
    std::string m_path;
};

class FormatError final : public EngineError {
public:
    using EngineError::EngineError;
    [[nodiscard]] std::string text() const override;
};

class GeneralError final : public EngineError {
public:
    using EngineError::EngineError;
    [[nodiscard]] std::string text() const override;
};

// The text form of any exception: an engine error's own, anything else as a general error.
[[nodiscard]] std::string errorText(const std::exception& error);

// Builds a file-system error from errno, keeping the operating system's wording.
[[nodiscard]] FileSystemError systemError(const std::string& what, int errorNumber,
                                          const std::string& path);

#ifdef _WIN32
// Builds a file-system error from a Win32 error code (GetLastError()), in the system's wording.
[[nodiscard]] FileSystemError windowsError(const std::string& what, unsigned long errorCode,
                                           const std::string& path);
#endif

} // namespace selvarin::engine
