/*
 * Encrypts, decrypts and rekeys container files and checks headers and passwords. Writing
 * operations open an InputFile, stream it through ContainerStream into a WorkingFile under a
 * working name, and only afterwards give it the input's permissions and commit it to the final
 * name. openHeader is the shared gate for reading containers: it checks sizes and refuses a wrong
 * password before any body byte is read. Progress goes to optional callbacks as fractions from 0
 * to 1. Cancellation is polled and raised as GeneralError.
 */
#include "AdvancedEncryptionService.h"

#include "ContainerName.h"
#include "ContainerStream.h"
#include "EngineError.h"
#include "SafeFile.h"

#include <algorithm>

namespace selvarin::engine {

namespace {

// An empty callback is allowed; progress is then not reported.
void report(const ProgressCallback& onProgress, double fraction) {
    if (onProgress) {
        onProgress(fraction);
    }
}

// An empty query means the operation is never cancelled.
void stopIfCancelled(const CancellationQuery& isCancelled) {
    if (isCancelled && isCancelled()) {
        throw GeneralError("Operation cancelled by user");
    }
}

// Used only from afterChunk, which runs once per chunk, so an empty body has no chunks and never
// divides by zero. Example: 3,145,728 of 4,194,304 bytes gives 0.75.
double fractionOf(std::uint64_t done, std::uint64_t total) {
    return static_cast<double>(done) / static_cast<double>(total);
}

} // namespace

// Convenience overload: replaces an existing output and returns only its path.
std::string AdvancedEncryptionService::encryptFile(const std::string& inputPath,
                                                   const ProgressCallback& onProgress,
                                                   const std::string& password,
                                                   const CancellationQuery& isCancelled) {
    return encryptFile(inputPath, onProgress, password, isCancelled, ExistingOutput::Replace)
        .outputPath;
}

FileOperationResult AdvancedEncryptionService::encryptFile(const std::string& inputPath,
                                                           const ProgressCallback& onProgress,
                                                           const std::string& password,
                                                           const CancellationQuery& isCancelled,
                                                           ExistingOutput existing) {
    InputFile input(inputPath);
    std::string output = encryptFileChunked(input, onProgress, password, isCancelled, existing);
    return {std::move(output), input.identity()};
}

std::string AdvancedEncryptionService::encryptFileChunked(InputFile& input,
                                                          const ProgressCallback& onProgress,
                                                          const std::string& password,
                                                          const CancellationQuery& isCancelled,
                                                          ExistingOutput existing) {
    const std::string outputPath = input.path() + std::string(encryptedSuffix);
    const std::string workingPath = input.path() + std::string(encryptingSuffix);

    // Each call draws a fresh salt and nonce, so encrypting the same file twice under one password
    // gives different containers.
    const detail::NewContainer container = detail::beginContainer(password);
    WorkingFile output(workingPath);
    detail::ContainerStream stream;
    stream.target = &container;
    stream.isCancelled = isCancelled;
    // The fraction reaches 1.0 with the last chunk; an empty input reports no progress at all.
    stream.afterChunk = [&](std::uint64_t done, std::uint64_t total) {
        report(onProgress, fractionOf(done, total));
    };
    // With only a target set, the stream writes the new header, then the ciphertext, then the
    // version 2 MAC.
    stream.run(input, output);
    output.setFinalPermissions(input.permissions());
    output.commit(outputPath, existing);
    return outputPath;
}

std::string AdvancedEncryptionService::decryptFile(const std::string& containerPath,
                                                   const ProgressCallback& onProgress,
                                                   const std::string& password,
                                                   const CancellationQuery& isCancelled) {
    return decryptFile(containerPath, onProgress, password, isCancelled, ExistingOutput::Replace)
        .outputPath;
}

detail::OpenedContainer AdvancedEncryptionService::openHeader(InputFile& input,
                                                              const std::string& password) {
    // There are three size checks: before reading, on the bytes actually read, and once the
    // version sets the trailer length. Example: a 100-byte version 2 file passes the first check
    // (92) but fails the last, which needs 92 + 32 = 124.
    if (input.size() < format::headerLength) {
        throw FormatError("File too small to be valid encrypted file");
    }
    detail::HeaderBytes header{};
    if (input.readAt(0, header) != header.size()) {
        throw FormatError("File too small to be valid encrypted file");
    }
    // Refuses modes other than CTR and a wrong password before the trailer length is known.
    detail::OpenedContainer opened = detail::openContainer(header, password);
    if (input.size() < format::headerLength + format::trailerLength(opened.version)) {
        throw FormatError("File too small to be valid encrypted file");
    }
    return opened;
}

FileOperationResult AdvancedEncryptionService::decryptFile(const std::string& containerPath,
                                                           const ProgressCallback& onProgress,
                                                           const std::string& password,
                                                           const CancellationQuery& isCancelled,
                                                           ExistingOutput existing) {
    InputFile input(containerPath);
    const std::string outputPath = decryptedPathFor(containerPath);
    const std::string workingPath = outputPath + std::string(decryptingSuffix);

    const detail::OpenedContainer opened = openHeader(input, password);
    // The header and password check, with its key derivation, counts as 0.3. The body then maps to
    // 0.3–0.9, and 1.0 follows the commit. Example: halfway through the body, 0.3 + 0.6 × 0.5 =
    // 0.6.
    report(onProgress, 0.3);

    WorkingFile output(workingPath);
    detail::ContainerStream stream;
    stream.source = &opened;
    stream.isCancelled = isCancelled;
    stream.afterChunk = [&](std::uint64_t done, std::uint64_t total) {
        report(onProgress, 0.3 + 0.6 * fractionOf(done, total));
    };
    stream.run(input, output);
    // Checked again after the stream, so a cancel arriving after the last chunk still stops before
    // the commit.
    stopIfCancelled(isCancelled);
    output.setFinalPermissions(input.permissions());
    output.commit(outputPath, existing);
    report(onProgress, 1.0);
    return {outputPath, input.identity()};
}

SecureBytes AdvancedEncryptionService::decryptToMemory(const std::string& containerPath,
                                                       const std::string& password) {
    InputFile input(containerPath);
    const detail::OpenedContainer opened = openHeader(input, password);
    const std::size_t trailerLength = format::trailerLength(opened.version);
    // openHeader has ensured that this cannot go negative. Example: a 1,000-byte version 2 file
    // gives a body of 1,000 − 92 − 32 = 876 bytes.
    SecureBytes body(input.size() - format::headerLength - trailerLength);
    detail::Mac trailer{};
    // For version 1 the span is empty, so reading it yields zero bytes and still counts as whole.
    const auto trailerBytes = std::span(trailer).first(trailerLength);
    const bool whole =
        input.readAt(format::headerLength, std::span(body.data(), body.size())) == body.size() &&
        input.readAt(format::headerLength + body.size(), trailerBytes) == trailerLength;
    // What was read is what was there: a file cut or written meanwhile fails here.
    input.requireUnchanged();
    if (!whole) {
        throw FormatError("File too small to be valid encrypted file");
    }
    // Deciphers in place into the body's own buffer after the MAC check, so the returned bytes are
    // the plaintext.
    detail::openWholeBody(opened, body.view(), trailerBytes, body.data());
    return body;
}

void AdvancedEncryptionService::rekeyFile(const std::string& containerPath,
                                          const std::string& oldPassword,
                                          const std::string& newPassword,
                                          const ProgressCallback& onProgress,
                                          const CancellationQuery& isCancelled) {
    // One pass deciphers under the old key and enciphers under a fresh salt, nonce and key from
    // the new password. The result then replaces the container under its own name.
    InputFile input(containerPath);
    const detail::OpenedContainer opened = openHeader(input, oldPassword);
    const detail::NewContainer container = detail::beginContainer(newPassword);
    // The working name the folder watcher and the flows already leave alone.
    WorkingFile output(containerPath + std::string(encryptingSuffix));
    detail::ContainerStream stream;
    stream.source = &opened;
    stream.target = &container;
    stream.isCancelled = isCancelled;
    stream.afterChunk = [&](std::uint64_t done, std::uint64_t total) {
        report(onProgress, fractionOf(done, total));
    };
    stream.run(input, output);
    stopIfCancelled(isCancelled);
    output.setFinalPermissions(input.permissions());
    output.commit(containerPath, ExistingOutput::Replace);
    report(onProgress, 1.0);
}

// Reads only the header; any failure, whether a missing file, a bad format or an unsupported
// version, gives false. For version 2 this costs a full key derivation.
bool AdvancedEncryptionService::validatePassword(const std::string& containerPath,
                                                 const std::string& password) noexcept {
    try {
        const detail::FileHeader header = detail::parseHeader(readHeader(containerPath));
        return header.mode == format::modeCtr && detail::passwordMatches(header, password);
    } catch (...) {
        return false;
    }
}

// Compares only the magic bytes; version, mode and password are not checked. Too short a file is
// refused before its header is read.
bool AdvancedEncryptionService::isEncryptedFile(const std::string& path) noexcept {
    try {
        InputFile input(path);
        if (input.size() < format::headerLength) {
            return false;
        }
        const detail::HeaderBytes header = readHeader(path);
        return std::equal(format::magic.begin(), format::magic.end(), header.begin());
    } catch (...) {
        return false;
    }
}

// Strips the container suffix when there is one; otherwise it appends decryptedSuffix to the whole
// path.
std::string AdvancedEncryptionService::decryptedPathFor(const std::string& containerPath) {
    if (std::optional<std::string> plain = withoutContainerSuffix(containerPath)) {
        return std::move(*plain);
    }
    return containerPath + std::string(decryptedSuffix);
}

detail::HeaderBytes AdvancedEncryptionService::readHeader(const std::string& path) {
    // A shorter file leaves the rest zeroed, which parsing then refuses.
    detail::HeaderBytes header{};
    InputFile input(path);
    static_cast<void>(input.read(header));
    return header;
}

} // namespace selvarin::engine
