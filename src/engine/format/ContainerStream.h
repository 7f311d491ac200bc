#pragma once

#include "engine/files/SafeFile.h"
#include "engine/format/AdvancedEncryptionService.h"
#include "engine/format/ContainerFormat.h"

#include <cstdint>
#include <functional>

namespace selvarin::engine::detail {

// One pass of a file through the container format, on all cores: the data read is deciphered
// under source (when there is one) and enciphered under target (when there is one) on its way to
// output; so encryption has a target only, decryption a source only and a change of password
// both, and no plain byte ever reaches the disk in between.
//
// With a target the header goes first and, for version 2, the body MAC last; a version 3 target
// gets every chunk sealed with its tag. A version 2 source has its MAC checked over what was read
// before this returns, after the input was found unchanged; a version 3 source has every chunk's
// tag checked as it is read (a file found changed meanwhile is reported as changed). A mismatch
// fails with damagedMessage. Either way the caller commits the working file only after this
// returned.
struct ContainerStream {
    const OpenedContainer* source = nullptr;
    const NewContainer* target = nullptr;
    CancellationQuery isCancelled;
    std::function<void(std::uint64_t bytesDone, std::uint64_t bytesTotal)> afterChunk;

    void run(InputFile& input, WorkingFile& output) const;
};

} // namespace selvarin::engine::detail
