#pragma once

#include <optional>
#include <string>
#include <vector>

namespace selvarin::engine {

enum class ValidationSeverity { error, warning };

enum class ValidationIssueType {
    fileNotFound,
    fileSizeLimit,
    pathTooLong,
    fileNameTooLong,
    alreadyEncrypted,
    notEncrypted,
    unknown,
};

struct ValidationIssue {
    ValidationIssueType type = ValidationIssueType::unknown;
    std::string message;
    ValidationSeverity severity = ValidationSeverity::error;
};

struct ValidationResult {
    std::vector<ValidationIssue> errors;
    std::vector<ValidationIssue> warnings;

    [[nodiscard]] bool hasErrors() const noexcept { return !errors.empty(); }
    [[nodiscard]] bool hasWarnings() const noexcept { return !warnings.empty(); }

    // Files each issue by its severity, keeping the order of arrival.
    void add(ValidationIssue issue);
    void append(const ValidationResult& other);
};

struct EncryptedFileValidation {
    bool isEncrypted = false;
    std::optional<std::string> format; // only for a container: "Binary Format"
    bool isValid = false;
    std::optional<std::string> error; // only when the check itself failed
};

// Pre-flight checks of files picked by the user. Never fails and never changes a file; blocking
// file-system calls, so user-interface callers run it on a worker.
class FileSystemValidator final {
public:
    static constexpr unsigned long long maxFileSize = 4'294'967'295ULL;
    static constexpr std::size_t maxPathLength = 260;
    static constexpr std::size_t maxFileNameLength = 255;

    FileSystemValidator() = delete;

    [[nodiscard]] static ValidationResult validateFile(const std::string& path);
    [[nodiscard]] static EncryptedFileValidation validateEncryptedFile(const std::string& path);
    [[nodiscard]] static ValidationResult
    validateFilesForEncryption(const std::vector<std::string>& paths);
    [[nodiscard]] static ValidationResult
    validateFilesForDecryption(const std::vector<std::string>& paths);
};

} // namespace selvarin::engine
