#include "AdvancedEncryptionService.h"

#include "EngineError.h"
#include "SafeFile.h"

#include <algorithm>
#include <memory>

namespace selvarin::engine {

namespace {

void report(const ProgressCallback& onProgress, double fraction) {
    if (onProgress) {
        onProgress(fraction);
    }
}

void stopIfCancelled(const CancellationQuery& isCancelled) {
    if (isCancelled && isCancelled()) {
        throw GeneralError("Operation cancelled by user");
    }
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// One chunk-sized buffer per operation; heap-allocated, as a 1 MiB stack array would not be safe
// on worker threads.
std::unique_ptr<std::uint8_t[]> chunkBuffer() {
    return std::make_unique_for_overwrite<std::uint8_t[]>(format::chunkSize);
}

} // namespace

std::string AdvancedEncryptionService::encryptFile(const std::string& inputPath,
                                                   const ProgressCallback& onProgress,
                                                   const std::string& password,
                                                   const CancellationQuery& isCancelled) {
    InputFile input(inputPath);
    return encryptFileChunked(input, onProgress, password, isCancelled);
}

std::string AdvancedEncryptionService::encryptFileChunked(InputFile& input,
                                                          const ProgressCallback& onProgress,
                                                          const std::string& password,
                                                          const CancellationQuery& isCancelled) {
    const std::uint64_t length = input.size();
    const std::string outputPath = input.path() + std::string(encryptedSuffix);
    const std::string workingPath = input.path() + std::string(encryptingSuffix);

    detail::NewContainer container = detail::beginContainer(password);
    WorkingFile output(workingPath);
    output.write(container.header);

    detail::ChunkCipher cipher(container.key, container.nonce);
    auto buffer = chunkBuffer();
    std::uint64_t done = 0;
    for (std::uint64_t chunk = 0; done < length; ++chunk) {
        stopIfCancelled(isCancelled);
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(format::chunkSize, length - done));
        const std::size_t got = input.read(std::span(buffer.get(), wanted));
        // A short chunk in the middle would shift every later chunk boundary; a partial
        // container is worse than none.
        if (got != wanted) {
            throw FileSystemError("Input file shrank while it was being encrypted", input.path());
        }
        cipher.apply(chunk, buffer.get(), buffer.get(), got);
        output.write(std::span(buffer.get(), got));
        done += got;
        report(onProgress, static_cast<double>(done) / static_cast<double>(length));
    }
    if (input.hasMore()) {
        throw FileSystemError("Input file grew while it was being encrypted", input.path());
    }
    output.commit(outputPath);
    return outputPath;
}

std::string AdvancedEncryptionService::decryptFile(const std::string& containerPath,
                                                   const ProgressCallback& onProgress,
                                                   const std::string& password,
                                                   const CancellationQuery& isCancelled) {
    InputFile input(containerPath);
    if (input.size() < format::headerLength) {
        throw FormatError("File too small to be valid encrypted file");
    }
    const std::string outputPath = decryptedPathFor(containerPath);
    const std::string workingPath = outputPath + std::string(decryptingSuffix);

    detail::HeaderBytes header{};
    if (input.read(header) != header.size()) {
        throw FormatError("File too small to be valid encrypted file");
    }
    const detail::OpenedContainer opened = detail::openContainer(header, password);
    report(onProgress, 0.3);

    WorkingFile output(workingPath);
    detail::ChunkCipher cipher(opened.key, opened.nonce);
    decryptCtrChunked(input, output, cipher, input.size() - format::headerLength, onProgress,
                      isCancelled);
    stopIfCancelled(isCancelled);
    output.commit(outputPath);
    report(onProgress, 1.0);
    return outputPath;
}

void AdvancedEncryptionService::decryptCtrChunked(InputFile& input, WorkingFile& output,
                                                  detail::ChunkCipher& cipher,
                                                  std::uint64_t bodyLength,
                                                  const ProgressCallback& onProgress,
                                                  const CancellationQuery& isCancelled) {
    // Streams chunk by chunk, so memory stays at one chunk whatever the container's size.
    auto buffer = chunkBuffer();
    std::uint64_t done = 0;
    for (std::uint64_t chunk = 0; done < bodyLength; ++chunk) {
        stopIfCancelled(isCancelled);
        const auto wanted =
            static_cast<std::size_t>(std::min<std::uint64_t>(format::chunkSize, bodyLength - done));
        const std::size_t got = input.read(std::span(buffer.get(), wanted));
        if (got != wanted) {
            throw FileSystemError("Encrypted file shrank while it was being decrypted",
                                  input.path());
        }
        cipher.apply(chunk, buffer.get(), buffer.get(), got);
        output.write(std::span(buffer.get(), got));
        done += got;
        report(onProgress,
               0.3 + 0.6 * (static_cast<double>(done) / static_cast<double>(bodyLength)));
    }
    if (input.hasMore()) {
        throw FileSystemError("Encrypted file grew while it was being decrypted", input.path());
    }
}

bool AdvancedEncryptionService::validatePassword(const std::string& containerPath,
                                                 const std::string& password) noexcept {
    try {
        const detail::FileHeader header = detail::parseHeader(readHeader(containerPath));
        return header.mode == format::modeCtr && detail::passwordMatches(header, password);
    } catch (...) {
        return false;
    }
}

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

std::string AdvancedEncryptionService::decryptedPathFor(const std::string& containerPath) {
    if (endsWith(containerPath, encryptedSuffix)) {
        return containerPath.substr(0, containerPath.size() - encryptedSuffix.size());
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
