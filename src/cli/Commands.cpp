#include "Commands.h"

#include "BatchRunner.h"
#include "Console.h"
#include "PasswordSource.h"
#include "ProgressBar.h"

#include "engine/AdvancedEncryptionService.h"
#include "engine/ContainerFormat.h"
#include "engine/EngineError.h"
#include "engine/SafeFile.h"

#include <atomic>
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

int runFileJobs(const Invocation& invocation) {
    const bool encrypting = invocation.command == Command::Encrypt;
    const std::string password =
        obtainPassword(PasswordRequest{invocation.passwordFile, encrypting});

    std::vector<std::uint64_t> sizes;
    for (const std::string& file : invocation.files) {
        sizes.push_back(sizeOf(file));
    }
    ProgressBar progress(std::move(sizes));
    std::atomic<bool> failed{false};

    runBatch(invocation.files.size(), invocation.jobs, [&](std::size_t index) {
        const std::string& file = invocation.files[index];
        const auto onProgress = [&progress, index](double fraction) {
            progress.update(index, fraction);
        };
        try {
            const std::string output =
                encrypting ? AdvancedEncryptionService::encryptFile(file, onProgress, password)
                           : AdvancedEncryptionService::decryptFile(file, onProgress, password);
            printLine((encrypting ? "Encrypted: " : "Decrypted: ") + file + " -> " + output);
        } catch (const engine::EngineError& error) {
            failed = true;
            reportFailure(file, error.text());
        } catch (const std::exception& error) {
            failed = true;
            reportFailure(file, engine::GeneralError(error.what()).text());
        }
    });
    return failed ? 1 : 0;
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
