#include "AdvancedEncryptionService.h"

#include "ChunkPipeline.h"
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

// Chunks are streamed in pieces of this size: read, cipher and write then touch memory that is
// still in the processor's cache, which makes the whole pass markedly faster than whole chunks.
constexpr std::size_t pieceSize = 128 * 1024;
static_assert(format::chunkSize % pieceSize == 0);

} // namespace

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
    const std::uint64_t length = input.size();
    const std::string outputPath = input.path() + std::string(encryptedSuffix);
    const std::string workingPath = input.path() + std::string(encryptingSuffix);

    detail::NewContainer container = detail::beginContainer(password);
    WorkingFile output(workingPath);
    output.write(container.header);

    streamChunks(input, 0, output, container.key, container.nonce, isCancelled,
                 [&](std::uint64_t done) {
                     report(onProgress, static_cast<double>(done) / static_cast<double>(length));
                 });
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

FileOperationResult AdvancedEncryptionService::decryptFile(const std::string& containerPath,
                                                           const ProgressCallback& onProgress,
                                                           const std::string& password,
                                                           const CancellationQuery& isCancelled,
                                                           ExistingOutput existing) {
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
    decryptCtrChunked(input, output, opened, onProgress, isCancelled);
    stopIfCancelled(isCancelled);
    output.setFinalPermissions(input.permissions());
    output.commit(outputPath, existing);
    report(onProgress, 1.0);
    return {outputPath, input.identity()};
}

void AdvancedEncryptionService::decryptCtrChunked(InputFile& input, WorkingFile& output,
                                                  const detail::OpenedContainer& container,
                                                  const ProgressCallback& onProgress,
                                                  const CancellationQuery& isCancelled) {
    const std::uint64_t bodyLength = input.size() - format::headerLength;
    streamChunks(input, format::headerLength, output, container.key, container.nonce, isCancelled,
                 [&](std::uint64_t done) {
                     report(onProgress, 0.3 + 0.6 * (static_cast<double>(done) /
                                                     static_cast<double>(bodyLength)));
                 });
}

void AdvancedEncryptionService::streamChunks(InputFile& input, std::uint64_t bodyOffset,
                                             WorkingFile& output, const SecureBytes& key,
                                             const detail::SecureNonce& nonce,
                                             const CancellationQuery& isCancelled,
                                             const std::function<void(std::uint64_t)>& afterChunk) {
    const std::uint64_t end = input.size();
    const std::uint64_t length = end - bodyOffset;
    const std::uint64_t chunks = (length + format::chunkSize - 1) / format::chunkSize;
    // Each producer owns its cipher; producers read at their own offsets, so they never share a
    // file position either.
    const auto makeProducer = [&]() -> ChunkPipeline::Produce {
        auto cipher = std::make_shared<detail::ChunkCipher>(key, nonce);
        return [&input, cipher, bodyOffset, length](std::uint64_t chunk,
                                                    std::span<std::uint8_t> slot) {
            const std::uint64_t start = chunk * format::chunkSize;
            const auto size = static_cast<std::size_t>(
                std::min<std::uint64_t>(format::chunkSize, length - start));
            cipher->startChunk(chunk);
            for (std::size_t offset = 0; offset < size; offset += pieceSize) {
                const auto piece = slot.subspan(offset, std::min(pieceSize, size - offset));
                // A short read would shift every later chunk boundary; a partial output is
                // worse than none.
                if (input.readAt(bodyOffset + start + offset, piece) != piece.size()) {
                    throw FileSystemError("Input file shrank while it was being processed",
                                          input.path());
                }
                cipher->process(piece.data(), piece.data(), piece.size());
            }
            return size;
        };
    };
    std::uint64_t done = 0;
    const auto consume = [&](std::span<const std::uint8_t> bytes) {
        stopIfCancelled(isCancelled);
        output.write(bytes);
        done += bytes.size();
        afterChunk(done);
    };
    ChunkPipeline::run(chunks, format::chunkSize, makeProducer, consume);
    // Checked once everything is read and written, so a change at any time before the commit is
    // caught, also one behind chunks that were read ahead.
    input.requireUnchanged();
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
