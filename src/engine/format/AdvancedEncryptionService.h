#pragma once

#include "engine/crypto/SecureBytes.h"
#include "engine/files/FileIdentity.h"
#include "engine/files/SafeFile.h"
#include "engine/format/ContainerFormat.h"
#include "engine/format/ContainerName.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace selvarin::engine {

// Called with the fraction of one file done, from 0.0 to 1.0.
using ProgressCallback = std::function<void(double)>;
// Answers true when work must stop; an empty query never stops.
using CancellationQuery = std::function<bool()>;

// What an operation made and what it read: a caller that deletes the input afterwards passes
// input to removeIfUnchanged, so a file that took the input's name meanwhile is never deleted.
struct FileOperationResult {
    std::string outputPath;
    FileIdentity input;
};

// Turns files into containers and back. Stateless; every operation blocks the calling thread,
// so callers on a user-interface thread run them on a worker. Operations on different files may
// run at once; two on the same input would share a working file and must not.
class AdvancedEncryptionService final {
public:
    // The letter case of a container's suffix is settled in ContainerName.h.
    static constexpr std::string_view encryptedSuffix = containerSuffix;
    static constexpr std::string_view encryptingSuffix = ".encrypting";
    static constexpr std::string_view decryptingSuffix = ".decrypting";
    static constexpr std::string_view decryptedSuffix = ".decrypted";

    AdvancedEncryptionService() = delete;

    // Writes inputPath + ".encrypted" and returns that path. The input is never changed.
    [[nodiscard]] static std::string encryptFile(const std::string& inputPath,
                                                 const ProgressCallback& onProgress,
                                                 const std::string& password,
                                                 const CancellationQuery& isCancelled = {});

    // Writes the plain file (see decryptedPathFor) and returns its path, replacing a file there.
    [[nodiscard]] static std::string decryptFile(const std::string& containerPath,
                                                 const ProgressCallback& onProgress,
                                                 const std::string& password,
                                                 const CancellationQuery& isCancelled = {});

    // The same two, with the choice of what happens to an existing output and the identity of
    // the input as it was read. The input is checked after its last read: one that was written
    // to or replaced in place meanwhile fails the operation and leaves no output.
    [[nodiscard]] static FileOperationResult encryptFile(const std::string& inputPath,
                                                         const ProgressCallback& onProgress,
                                                         const std::string& password,
                                                         const CancellationQuery& isCancelled,
                                                         ExistingOutput existing);
    [[nodiscard]] static FileOperationResult decryptFile(const std::string& containerPath,
                                                         const ProgressCallback& onProgress,
                                                         const std::string& password,
                                                         const CancellationQuery& isCancelled,
                                                         ExistingOutput existing);

    // The plain content of a container read into memory that is wiped when it dies; no file is
    // written anywhere. The whole container is read, found unchanged, and a version 2 body checked
    // against its MAC (each version 3 chunk against its tag) before a byte is handed out. Fails
    // with the messages of decryptFile.
    [[nodiscard]] static SecureBytes decryptToMemory(const std::string& containerPath,
                                                     const std::string& password);

    // Rewrites a container of any version as a version 3 container under newPassword (which
    // may be the old one), in place and atomically, keeping its permission bits. The plain text
    // exists only in memory, a chunk at a time; a version 2 or 3 container is checked for damage
    // before it is replaced.
    static void rekeyFile(const std::string& containerPath, const std::string& oldPassword,
                          const std::string& newPassword, const ProgressCallback& onProgress = {},
                          const CancellationQuery& isCancelled = {});

    // Checks the password through the header alone (for versions 2 and 3 that costs one
    // key derivation); false on any failure.
    [[nodiscard]] static bool validatePassword(const std::string& containerPath,
                                               const std::string& password) noexcept;

    // True when the file exists, holds at least a header and begins with the magic.
    [[nodiscard]] static bool isEncryptedFile(const std::string& path) noexcept;

    // "x.encrypted" (in any letter case) decrypts to "x"; any other name gets ".decrypted"
    // appended.
    [[nodiscard]] static std::string decryptedPathFor(const std::string& containerPath);

private:
    static std::string encryptFileChunked(InputFile& input, const ProgressCallback& onProgress,
                                          const std::string& password,
                                          const CancellationQuery& isCancelled,
                                          ExistingOutput existing);
    static detail::HeaderBytes readHeader(const std::string& path);
    // Reads and opens the header of a container; fails with the messages of decryptFile.
    static detail::OpenedContainer openHeader(InputFile& input, const std::string& password);
};

} // namespace selvarin::engine
