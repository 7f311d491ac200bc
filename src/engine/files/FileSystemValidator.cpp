/*
 * Runs pre-flight checks on paths before encryption or decryption and files each finding as an
 * error or a warning. validateFile measures the file through the platform's fileSize, then checks
 * its size, path length and name length. validateEncryptedFile asks AdvancedEncryptionService
 * whether the file is already a container. The batch methods run both checks for each path and
 * merge the results in path order.
 */
#include "engine/files/FileSystemValidator.h"

#include "engine/base/EngineError.h"
#include "engine/base/PathText.h"
#include "engine/format/AdvancedEncryptionService.h"

#include <cerrno>
#include <cstdio>
#include <optional>

#ifdef _WIN32
#include "engine/windows/WindowsHandle.h"
#include "engine/windows/WindowsPath.h"

#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace selvarin::engine {

namespace {

// The format name reported for a file that AdvancedEncryptionService recognises as a container.
constexpr const char* binaryFormat = "Binary Format";

// The size of the file at path, following links like a file-exists test of the platform; none
// when nothing is there or it is a folder, which is no file. Other failures (a folder on the way
// that cannot be searched) are errors of the check, not a missing file.
#ifdef _WIN32
// Asked through the wide calls: a narrow path would go through the ANSI code page and miss every
// name beyond it.
std::optional<unsigned long long> fileSize(const std::string& path) {
    // FILE_FLAG_BACKUP_SEMANTICS lets a folder open too, so it can be told apart below. Without
    // the reparse flag, a link at the name is followed.
    const WindowsHandle file(::CreateFileW(widePath(path).c_str(), FILE_READ_ATTRIBUTES,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                           nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file.valid() || !::GetFileInformationByHandle(file.get(), &info)) {
        const DWORD error = ::GetLastError();
        // These errors mean nothing is there; any other error is a failure of the check itself.
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ||
            error == ERROR_INVALID_NAME) {
            return std::nullopt;
        }
        throw windowsError("Cannot examine file", error, path);
    }
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
        return std::nullopt;
    }
    return (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
}
#else
std::optional<unsigned long long> fileSize(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        // ENOTDIR means a part of the path is a file, so nothing can be at path.
        if (errno == ENOENT || errno == ENOTDIR) {
            return std::nullopt;
        }
        throw systemError("Cannot examine file", errno, path);
    }
    if (S_ISDIR(info.st_mode)) {
        return std::nullopt;
    }
    return static_cast<unsigned long long>(info.st_size);
}
#endif

std::string gibibytes(unsigned long long bytes) {
    char text[64];
    // Divides by 1024 three times, so 5,368,709,120 bytes prints as 5.00.
    std::snprintf(text, sizeof text, "%.2f", static_cast<double>(bytes) / 1024.0 / 1024.0 / 1024.0);
    return text;
}

ValidationIssue issue(ValidationIssueType type, std::string message, ValidationSeverity severity) {
    return ValidationIssue{type, std::move(message), severity};
}

} // namespace

// The issue goes under errors or warnings by its severity alone; its type plays no part.
void ValidationResult::add(ValidationIssue issue) {
    (issue.severity == ValidationSeverity::error ? errors : warnings).push_back(std::move(issue));
}

void ValidationResult::append(const ValidationResult& other) {
    errors.insert(errors.end(), other.errors.begin(), other.errors.end());
    warnings.insert(warnings.end(), other.warnings.begin(), other.warnings.end());
}

ValidationResult FileSystemValidator::validateFile(const std::string& path) {
    ValidationResult result;
    try {
        const std::optional<unsigned long long> size = fileSize(path);
        if (!size) {
            result.add(issue(ValidationIssueType::fileNotFound, "File does not exist: " + path,
                             ValidationSeverity::error));
            return result;
        }
        // maxFileSize is the largest 32-bit count, so a file of exactly 4 GiB already warns. A
        // size warning still lets the other checks run.
        if (*size > maxFileSize) {
            result.add(issue(ValidationIssueType::fileSizeLimit,
                             "File size exceeds 4GB limit: " + gibibytes(*size) + "GB",
                             ValidationSeverity::warning));
        }
        // The length comes from utf16Length, not from the UTF-8 byte count of path.
        if (const std::size_t length = utf16Length(path); length > maxPathLength) {
            result.add(issue(ValidationIssueType::pathTooLong,
                             "Path length exceeds 260 characters: " + std::to_string(length),
                             ValidationSeverity::warning));
        }
        // Only the last component of path, as fileNameOf gives it, is measured against 255.
        if (const std::size_t length = utf16Length(fileNameOf(path)); length > maxFileNameLength) {
            result.add(issue(ValidationIssueType::fileNameTooLong,
                             "File name exceeds 255 characters: " + std::to_string(length),
                             ValidationSeverity::warning));
        }
    } catch (const std::exception& error) {
        // Any std::exception from the checks, such as fileSize failing on a folder that cannot be
        // searched, becomes one error issue. Issues added before it are kept.
        result.add(issue(ValidationIssueType::unknown, "Error validating file: " + errorText(error),
                         ValidationSeverity::error));
    }
    return result;
}

// isValid means the check ran to its end, whether or not the file is a container. A missing file
// or a thrown error gives isValid false along with an error text.
EncryptedFileValidation FileSystemValidator::validateEncryptedFile(const std::string& path) {
    try {
        if (!fileSize(path)) {
            return EncryptedFileValidation{false, std::nullopt, false, "File does not exist"};
        }
        if (AdvancedEncryptionService::isEncryptedFile(path)) {
            return EncryptedFileValidation{true, binaryFormat, true, std::nullopt};
        }
        return EncryptedFileValidation{false, std::nullopt, true, std::nullopt};
    } catch (const std::exception& error) {
        return EncryptedFileValidation{false, std::nullopt, false,
                                       "Error validating file: " + errorText(error)};
    }
}

ValidationResult
FileSystemValidator::validateFilesForEncryption(const std::vector<std::string>& paths) {
    ValidationResult result;
    for (const std::string& path : paths) {
        // Each path's own issues come first, then its already-encrypted warning. Being a container
        // only warns, so it does not block encryption.
        result.append(validateFile(path));
        const EncryptedFileValidation container = validateEncryptedFile(path);
        if (container.isEncrypted) {
            result.add(issue(ValidationIssueType::alreadyEncrypted,
                             "File is already encrypted (" + container.format.value_or("") + ")",
                             ValidationSeverity::warning));
        }
    }
    return result;
}

ValidationResult
FileSystemValidator::validateFilesForDecryption(const std::vector<std::string>& paths) {
    ValidationResult result;
    for (const std::string& path : paths) {
        result.append(validateFile(path));
        // A missing file also fails this check, so it yields two errors: fileNotFound from
        // validateFile and notEncrypted from here.
        if (!validateEncryptedFile(path).isEncrypted) {
            result.add(issue(ValidationIssueType::notEncrypted,
                             "File is not encrypted and cannot be decrypted",
                             ValidationSeverity::error));
        }
    }
    return result;
}

} // namespace selvarin::engine
