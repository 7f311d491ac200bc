/*
 * Carries out the encrypt, decrypt, rekey, verify and info commands on the files of an Invocation
 * and turns their results into an exit status. The batch commands hand files to runOnThreads.
 * There, worker threads take indexes from a shared atomic counter and each writes its result into
 * its own slot of an Outcome vector, so no lock guards the results. A ProgressBar built from the
 * file sizes is fed from those threads and finished before any result is printed, so its line ends
 * before the report begins. Results are printed in the order the files were given, not the order
 * they finished.
 */
#include "Commands.h"

#include "ListingText.h"
#include "PasswordSource.h"
#include "ProgressBar.h"
#include "engine/base/Console.h"

#include "engine/base/EngineError.h"
#include "engine/crypto/Crypto.h"
#include "engine/files/FileSystemValidator.h"
#include "engine/files/SafeFile.h"
#include "engine/format/AdvancedEncryptionService.h"
#include "engine/format/ContainerFormat.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>

namespace selvarin::cli {

using engine::AdvancedEncryptionService;

namespace {

// Two lowercase digits per byte, high nibble first: the byte 0x3A gives "3a", and an empty span
// gives an empty string.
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
    // Of what a link points at, as the encryption reads it; 0 when it is no regular file.
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error || !std::filesystem::is_regular_file(status)) {
        return 0;
    }
    // The error_code overload keeps a file that vanished since the status check from throwing. The
    // size only weights and sizes the progress bar, so 0 is harmless.
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<std::uint64_t>(size);
}

std::string shown(const std::string& path) {
    return escapedForListing(path);
}

// Both the path and the engine's message go through escapedForListing, so neither can break the
// one-line-per-failure output.
void reportFailure(const std::string& path, const std::string& text) {
    printError(shown(path) + ": " + escapedForListing(text));
}

// One per file, as attempt fills it: outputPath is set only on success and error only on failure.
struct Outcome {
    bool success = false;
    std::string outputPath;
    std::string error;
};

// Runs work(index) for every index on up to `jobs` threads; each thread ends by releasing the
// cryptographic state it made.
void runOnThreads(std::size_t count, int jobs, const std::function<void(std::size_t)>& work) {
    // Each post-increment hands out a distinct index, so every index below count is run exactly
    // once across all threads.
    std::atomic<std::size_t> next{0};
    const auto worker = [&] {
        // A thread leaves at its first index at or past count. With count 3 and two threads, 0 and
        // 1 go out first, whichever finishes takes 2, and both later draws see 3 or more.
        for (std::size_t index = next++; index < count; index = next++) {
            work(index);
        }
        engine::crypto::releaseThreadState();
    };
    std::vector<std::thread> threads;
    // No more threads than items: three files with --jobs 8 start three threads.
    const auto wanted = std::min<std::size_t>(count, static_cast<std::size_t>(jobs));
    for (std::size_t i = 0; i < wanted; ++i) {
        threads.emplace_back(worker);
    }
    // Joining before returning keeps next, worker and everything work captured by reference alive
    // for every thread.
    for (auto& thread : threads) {
        thread.join();
    }
}

// Turns a std::exception from operation into a failed Outcome carrying its text, so one file's
// failure does not end the whole batch.
Outcome attempt(const std::function<std::string()>& operation) {
    try {
        // Brace order follows the fields: success, outputPath, error.
        return {true, operation(), {}};
    } catch (const std::exception& error) {
        return {false, {}, engine::errorText(error)};
    }
}

} // namespace

// Status is 1 when any single file went wrong, even if the rest succeeded. This covers files that
// failed pre-flight and files whose operation failed.
int runFileJobs(const Invocation& invocation, const std::string& password) {
    const bool encrypting = invocation.command == Command::Encrypt;
    // With --force the engine may replace an existing output file; otherwise it is asked to
    // refuse.
    const engine::ExistingOutput existing =
        invocation.force ? engine::ExistingOutput::Replace : engine::ExistingOutput::Refuse;
    bool failed = false;

    // Pre-flight: an error keeps that file out of the batch, a warning is only shown.
    std::vector<std::string> accepted;
    // Kept parallel to accepted, index for index, so the progress bar's slots line up with the job
    // indexes.
    std::vector<std::uint64_t> sizes;
    for (const std::string& file : invocation.files) {
        // Each file is validated on its own, so its warnings and errors can be printed under its
        // own name.
        const engine::ValidationResult check =
            encrypting ? engine::FileSystemValidator::validateFilesForEncryption({file})
                       : engine::FileSystemValidator::validateFilesForDecryption({file});
        for (const auto& warning : check.warnings) {
            printError(shown(file) + ": warning: " + escapedForListing(warning.message));
        }
        for (const auto& error : check.errors) {
            reportFailure(file, error.message);
        }
        if (check.hasErrors()) {
            failed = true;
            continue;
        }
        accepted.push_back(file);
        sizes.push_back(sizeOf(file));
    }

    ProgressBar progress(std::move(sizes));
    // Sized before the threads start and never resized, so each worker writing only
    // outcomes[index] needs no lock.
    std::vector<Outcome> outcomes(accepted.size());
    runOnThreads(accepted.size(), invocation.jobs, [&](std::size_t index) {
        // The bar is captured by reference and the index by value, so each callback reports into
        // its own file's slot.
        const auto onProgress = [&progress, index](double fraction) {
            progress.update(index, fraction);
        };
        outcomes[index] = attempt([&] {
            const std::string& path = accepted[index];
            // Every file gets the same password and ExistingOutput choice; the engine's result
            // supplies the path it wrote.
            return encrypting ? AdvancedEncryptionService::encryptFile(path, onProgress, password,
                                                                       {}, existing)
                                    .outputPath
                              : AdvancedEncryptionService::decryptFile(path, onProgress, password,
                                                                       {}, existing)
                                    .outputPath;
        });
    });
    // Ends the bar's line on standard error before the result lines below are printed.
    progress.finish();

    for (std::size_t i = 0; i < accepted.size(); ++i) {
        if (outcomes[i].success) {
            printLine((encrypting ? "Encrypted: " : "Decrypted: ") + shown(accepted[i]) + " -> " +
                      shown(outcomes[i].outputPath));
        } else {
            failed = true;
            reportFailure(accepted[i], outcomes[i].error);
        }
    }
    return failed ? 1 : 0;
}

// There is no pre-flight stage here: every given file goes to the threads, and the engine's own
// errors become the failure lines. A success reports the input path, which is what the outcome
// holds.
int runRekey(const Invocation& invocation, const std::string& oldPassword,
             const std::string& newPassword) {
    std::vector<std::uint64_t> sizes;
    for (const std::string& file : invocation.files) {
        // A missing or non-regular file counts as size 0, which only affects how the bar is
        // weighted.
        sizes.push_back(sizeOf(file));
    }
    ProgressBar progress(std::move(sizes));
    std::vector<Outcome> outcomes(invocation.files.size());
    runOnThreads(invocation.files.size(), invocation.jobs, [&](std::size_t index) {
        outcomes[index] = attempt([&] {
            const std::string& path = invocation.files[index];
            AdvancedEncryptionService::rekeyFile(
                path, oldPassword, newPassword,
                [&progress, index](double fraction) { progress.update(index, fraction); });
            return path;
        });
    });
    progress.finish();
    bool failed = false;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        if (outcomes[i].success) {
            printLine("Rekeyed: " + shown(invocation.files[i]));
        } else {
            failed = true;
            reportFailure(invocation.files[i], outcomes[i].error);
        }
    }
    return failed ? 1 : 0;
}

// Only the first file is checked. confirm is false, so a terminal asks once. Status 1 means the
// password did not match.
int runVerify(const Invocation& invocation) {
    const std::string& file = invocation.files.front();
    const std::string password = obtainPassword(PasswordRequest{invocation.passwordFile, false});
    if (AdvancedEncryptionService::validatePassword(file, password)) {
        printLine("Password is correct for " + shown(file));
        return 0;
    }
    printError("Password is not correct for " + shown(file));
    return 1;
}

// Reads only the fixed-size header and derives the body length from the file size. No password is
// needed and no body byte is decrypted.
int runInfo(const Invocation& invocation) {
    namespace format = engine::format;
    const std::string& file = invocation.files.front();
    try {
        engine::InputFile input(file);
        // Checked before reading, so a short file gives a FormatError instead of a partial header.
        if (input.size() < format::headerLength) {
            throw engine::FormatError("File too small to be valid encrypted file");
        }
        engine::detail::HeaderBytes bytes{};
        static_cast<void>(input.read(bytes));
        const engine::detail::FileHeader header = engine::detail::parseHeader(bytes);
        // The plaintext length the header's version implies for the bytes that follow the header.
        const std::uint64_t body =
            format::plaintextLength(header.version, input.size() - format::headerLength);
        // Any mode other than modeCtr is shown as unsupported, whatever the version. With modeCtr,
        // version three is described as GCM and the others as CTR.
        const std::string mode = header.mode != format::modeCtr ? " (unsupported)"
                                 : header.version == format::versionThree
                                     ? " (AES-256-GCM, every chunk authenticated)"
                                     : " (AES-256-CTR)";
        printLine("File: " + shown(file));
        printLine("Format version: " + std::to_string(header.version) +
                  (header.version == format::versionOne
                       ? " (body not authenticated; 'rekey' upgrades it)"
                       : " (body authenticated)"));
        printLine("Mode: " + std::to_string(header.mode) + mode);
        printLine("Verification tag: " + hex(header.tag));
        printLine("Salt: " + hex(header.salt));
        printLine("Nonce: " + hex(header.nonce.bytes));
        printLine("Body length: " + std::to_string(body) + " bytes");
        printLine("Chunks: " + std::to_string(format::chunkCount(header.version, body)));
        return 0;
    } catch (const engine::EngineError& error) {
        reportFailure(file, error.text());
        return 1;
    }
}

} // namespace selvarin::cli
