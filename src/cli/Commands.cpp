#include "Commands.h"

#include "PasswordSource.h"
#include "ProgressBar.h"
#include "engine/Console.h"

#include "engine/AdvancedEncryptionService.h"
#include "engine/ContainerFormat.h"
#include "engine/EngineError.h"
#include "engine/FileSystemValidator.h"
#include "engine/SafeFile.h"
#include "services/IsolateEncryptionService.h"

#include <sys/stat.h>

namespace selvarin::cli {

using engine::AdvancedEncryptionService;

namespace {

std::string hex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
    }
    return text;
}

std::uint64_t sizeOf(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)
               ? static_cast<std::uint64_t>(info.st_size)
               : 0;
}

void reportFailure(const std::string& path, const std::string& text) {
    printError(path + ": " + text);
}

} // namespace

QCoro::Task<int> runFileJobs(Invocation invocation, std::string password) {
    const bool encrypting = invocation.command == Command::Encrypt;
    bool failed = false;

    // Pre-flight: an error keeps that file out of the batch, a warning is only shown.
    QStringList accepted;
    std::vector<std::uint64_t> sizes;
    for (const std::string& file : invocation.files) {
        const engine::ValidationResult check =
            encrypting ? engine::FileSystemValidator::validateFilesForEncryption({file})
                       : engine::FileSystemValidator::validateFilesForDecryption({file});
        for (const auto& warning : check.warnings) {
            printError(file + ": warning: " + warning.message);
        }
        for (const auto& error : check.errors) {
            reportFailure(file, error.message);
        }
        if (check.hasErrors()) {
            failed = true;
            continue;
        }
        accepted.push_back(QString::fromStdString(file));
        sizes.push_back(sizeOf(file));
    }

    ProgressBar progress(std::move(sizes));
    services::IsolateEncryptionService::BatchCallbacks callbacks;
    callbacks.onFileProgress = [&progress](int index, double fraction) {
        progress.update(static_cast<std::size_t>(index), fraction);
    };
    QCoro::Task<std::vector<services::FileOutcome>> batch =
        services::IsolateEncryptionService::processFiles(
            accepted, invocation.jobs, encrypting ? "encrypt" : "decrypt",
            QString::fromStdString(password), {}, callbacks);
    const std::vector<services::FileOutcome> outcomes = co_await std::move(batch);
    progress.finish();

    for (const services::FileOutcome& outcome : outcomes) {
        const std::string input = outcome.inputPath.toStdString();
        if (outcome.success) {
            printLine((encrypting ? "Encrypted: " : "Decrypted: ") + input + " -> " +
                      outcome.outputPath.toStdString());
        } else {
            failed = true;
            reportFailure(input, outcome.error.toStdString());
        }
    }
    co_return failed ? 1 : 0;
}

int runVerify(const Invocation& invocation) {
    const std::string& file = invocation.files.front();
    const std::string password = obtainPassword(PasswordRequest{invocation.passwordFile, false});
    if (AdvancedEncryptionService::validatePassword(file, password)) {
        printLine("Password is correct for " + file);
        return 0;
    }
    printError("Password is not correct for " + file);
    return 1;
}

int runInfo(const Invocation& invocation) {
    namespace format = engine::format;
    const std::string& file = invocation.files.front();
    try {
        engine::InputFile input(file);
        if (input.size() < format::headerLength) {
            throw engine::FormatError("File too small to be valid encrypted file");
        }
        engine::detail::HeaderBytes bytes{};
        static_cast<void>(input.read(bytes));
        const engine::detail::FileHeader header = engine::detail::parseHeader(bytes);
        const std::uint64_t body = input.size() - format::headerLength;
        const std::string mode =
            header.mode == format::modeCtr ? " (AES-256-CTR)" : " (unsupported)";
        printLine("File: " + file);
        printLine("Format version: " + std::to_string(format::version));
        printLine("Mode: " + std::to_string(header.mode) + mode);
        printLine("Verification tag: " + hex(header.tag));
        printLine("Salt: " + hex(header.salt));
        printLine("Nonce: " + hex(header.nonce.bytes));
        printLine("Body length: " + std::to_string(body) + " bytes");
        printLine("Chunks: " + std::to_string((body + format::chunkSize - 1) / format::chunkSize));
        return 0;
    } catch (const engine::EngineError& error) {
        reportFailure(file, error.text());
        return 1;
    }
}

} // namespace selvarin::cli
