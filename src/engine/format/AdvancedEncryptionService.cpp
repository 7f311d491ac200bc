/*
 * Carries a file into a container and back. Each operation opens a working file beside the target
 * and streams the input through a detail::ContainerStream. The stream's target (a new container
 * under a password), its source (an opened header) or both decide the direction. The working file
 * then gets the input's permissions and is committed under the final name. Every operation that
 * reads a container opens its header through openHeader before any output exists, and progress
 * reaches the caller only through report, which ignores an empty callback.
 */
#include "engine/format/AdvancedEncryptionService.h"

#include "engine/base/EngineError.h"
#include "engine/files/SafeFile.h"
#include "engine/format/ContainerName.h"
#include "engine/format/ContainerStream.h"

#include <algorithm>
#include <optional>

namespace selvarin::engine {

namespace {

// Lets every caller pass an empty ProgressCallback, in which case nothing is reported.
void report(const ProgressCallback& onProgress, double fraction) {
    if (onProgress) {
        onProgress(fraction);
    }
}

// Called once more after a stream finishes, so a cancellation that arrives after the last chunk
// still throws before commit is reached.
void stopIfCancelled(const CancellationQuery& isCancelled) {
    if (isCancelled && isCancelled()) {
        throw GeneralError("Operation cancelled by user");
    }
}

// Both counts become double before dividing; for example 3 of 8 chunks gives 0.375.
double fractionOf(std::uint64_t done, std::uint64_t total) {
    return static_cast<double>(done) / static_cast<double>(total);
}

} // namespace

std::string AdvancedEncryptionService::encryptFile(const std::string& inputPath,
                                                   const ProgressCallback& onProgress,
                                                   const std::string& password,
                                                   const CancellationQuery& isCancelled) {
    // The short form always replaces an existing output and keeps only the path of the result.
    return encryptFile(inputPath, onProgress, password, isCancelled, ExistingOutput::Replace)
        .outputPath;
}

FileOperationResult AdvancedEncryptionService::encryptFile(const std::string& inputPath,
                                                           const ProgressCallback& onProgress,
                                                           const std::string& password,
                                                           const CancellationQuery& isCancelled,
                                                           ExistingOutput existing) {
    // The input is opened once here and handed on, so the identity returned belongs to the file
    // the stream actually read.
    InputFile input(inputPath);
    std::string output = encryptFileChunked(input, onProgress, password, isCancelled, existing);
    return {std::move(output), input.identity()};
}

std::string AdvancedEncryptionService::encryptFileChunked(InputFile& input,
                                                          const ProgressCallback& onProgress,
                                                          const std::string& password,
                                                          const CancellationQuery& isCancelled,
                                                          ExistingOutput existing) {
    // For "a.txt" the output is "a.txt" plus encryptedSuffix, and the stream writes
    // "a.txt.encrypting" first; only commit gives it the final name.
    const std::string outputPath = input.path() + std::string(encryptedSuffix);
    const std::string workingPath = input.path() + std::string(encryptingSuffix);

    // beginContainer runs before WorkingFile is constructed, so if it throws, no working file has
    // been made.
    const detail::NewContainer container = detail::beginContainer(password);
    WorkingFile output(workingPath);
    detail::ContainerStream stream;
    stream.target = &container;
    stream.isCancelled = isCancelled;
    // Encryption maps stream progress straight onto 0 to 1; capturing onProgress by reference
    // holds because stream.run returns before this function does.
    stream.afterChunk = [&](std::uint64_t done, std::uint64_t total) {
        report(onProgress, fractionOf(done, total));
    };
    stream.run(input, output);
    // Permissions go onto the working file before commit, so they are in place by the time it
    // takes its final name.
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
    // A file shorter than a header is refused before any read.
    if (input.size() < format::headerLength) {
        throw FormatError("File too small to be valid encrypted file");
    }
    detail::HeaderBytes header{};
    // readAt can return fewer bytes if the file shrank after size() was taken; that is treated as
    // a short file too.
    if (input.readAt(0, header) != header.size()) {
        throw FormatError("File too small to be valid encrypted file");
    }
    detail::OpenedContainer opened = detail::openContainer(header, password);
    // The length itself is discarded; the call is kept so that any failure it raises for this
    // version and body size surfaces before any output exists.
    static_cast<void>(format::plaintextLength(opened.version, input.size() - format::headerLength));
    return opened;
}

FileOperationResult AdvancedEncryptionService::decryptFile(const std::string& containerPath,
                                                           const ProgressCallback& onProgress,
                                                           const std::string& password,
                                                           const CancellationQuery& isCancelled,
                                                           ExistingOutput existing) {
    InputFile input(containerPath);
    // For "x.encrypted" this gives "x" with working file "x.decrypting"; for "y.bin" it gives
    // "y.bin.decrypted" with working file "y.bin.decrypted.decrypting".
    const std::string outputPath = decryptedPathFor(containerPath);
    const std::string workingPath = outputPath + std::string(decryptingSuffix);

    const detail::OpenedContainer opened = openHeader(input, password);
    // Opening the header counts as 30%, the stream fills 0.3 to 0.9, and the commit brings it to
    // 1.0; with 5 of 10 chunks done the value is 0.3 + 0.6 * 0.5 = 0.6.
    report(onProgress, 0.3);

    WorkingFile output(workingPath);
    detail::ContainerStream stream;
    stream.source = &opened;
    stream.isCancelled = isCancelled;
    stream.afterChunk = [&](std::uint64_t done, std::uint64_t total) {
        report(onProgress, 0.3 + 0.6 * fractionOf(done, total));
    };
    stream.run(input, output);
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
    // Holds every byte after the header at once, sized from input.size() as measured before the
    // read.
    SecureBytes afterHeader(input.size() - format::headerLength);
    // The short-read verdict waits until requireUnchanged has run, so a file changed during the
    // read is reported as changed rather than as too small.
    const bool whole =
        input.readAt(format::headerLength, std::span(afterHeader.data(), afterHeader.size())) ==
        afterHeader.size();
    // What was read is what was there: a file cut or written meanwhile fails here.
    input.requireUnchanged();
    if (!whole) {
        throw FormatError("File too small to be valid encrypted file");
    }
    const auto plaintext =
        static_cast<std::size_t>(format::plaintextLength(opened.version, afterHeader.size()));
    // Version 3 chunks shrink by their tags as they open, so the plaintext has a buffer of its own.
    SecureBytes out(plaintext);
    // Every version other than 3 is treated as one body of plaintext bytes followed by whatever
    // remains; if plaintextLength gives 968 for a 1000-byte body, the first 968 bytes and the last
    // 32 go to openWholeBody.
    if (opened.version == format::versionThree) {
        detail::openSealedChunks(opened, afterHeader.view(), out.data());
    } else {
        const auto all = afterHeader.view();
        detail::openWholeBody(opened, all.first(plaintext), all.subspan(plaintext), out.data());
    }
    return out;
}

void AdvancedEncryptionService::rekeyFile(const std::string& containerPath,
                                          const std::string& oldPassword,
                                          const std::string& newPassword,
                                          const ProgressCallback& onProgress,
                                          const CancellationQuery& isCancelled) {
    // Closed before the commit: Windows cannot replace a file that is still open.
    std::optional<InputFile> input(std::in_place, containerPath);
    // The old password opens the header and the new one begins a fresh container, both before the
    // working file exists.
    const detail::OpenedContainer opened = openHeader(*input, oldPassword);
    const detail::NewContainer container = detail::beginContainer(newPassword);
    // The working name the folder watcher and the flows already leave alone.
    WorkingFile output(containerPath + std::string(encryptingSuffix));
    detail::ContainerStream stream;
    // Setting both source and target is what makes this pass a rekey rather than a plain
    // encryption or decryption.
    stream.source = &opened;
    stream.target = &container;
    stream.isCancelled = isCancelled;
    stream.afterChunk = [&](std::uint64_t done, std::uint64_t total) {
        report(onProgress, fractionOf(done, total));
    };
    stream.run(*input, output);
    stopIfCancelled(isCancelled);
    // Permissions are read while the input is still open, because reset below destroys it.
    output.setFinalPermissions(input->permissions());
    input.reset();
    // Replace is fixed here because the target is the container's own path.
    output.commit(containerPath, ExistingOutput::Replace);
    report(onProgress, 1.0);
}

bool AdvancedEncryptionService::validatePassword(const std::string& containerPath,
                                                 const std::string& password) noexcept {
    try {
        // Any exception, from a short file to an unparsable header, ends in the catch and becomes
        // false, as noexcept requires.
        const detail::FileHeader header = detail::parseHeader(readHeader(containerPath));
        // The mode is tested first, so a header in another mode is refused without passwordMatches
        // running.
        return header.mode == format::modeCtr && detail::passwordMatches(header, password);
    } catch (...) {
        return false;
    }
}

bool AdvancedEncryptionService::isEncryptedFile(const std::string& path) noexcept {
    try {
        InputFile input(path);
        // Because readHeader zero-fills a short read, this size check is what keeps a short file
        // from being judged by a partly empty header.
        if (input.size() < format::headerLength) {
            return false;
        }
        // readHeader opens the path a second time; input above only measured the size.
        const detail::HeaderBytes header = readHeader(path);
        // Only the magic at the start is compared; nothing else in the header is checked.
        return std::equal(format::magic.begin(), format::magic.end(), header.begin());
    } catch (...) {
        return false;
    }
}

std::string AdvancedEncryptionService::decryptedPathFor(const std::string& containerPath) {
    // withoutContainerSuffix yields a value only for names ending in the container suffix.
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
