// Opening an in-memory container under the passphrase of the seeds: any input either opens into
// a plaintext as long as its body (without the MAC) or fails with one of the engine's errors.
#include "FuzzCheck.h"

#include "engine/base/EngineError.h"
#include "engine/format/ContainerFormat.h"
#include "engine/format/MemoryContainer.h"

using namespace selvarin::engine;
using selvarin::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const std::vector<std::uint8_t> plaintext =
            MemoryContainer::open({data, size}, selvarin::fuzz::passphrase);
        // Only a readable version opens, and neither its chunk tags nor its body MAC are
        // plaintext.
        require(size >= format::headerLength, "a container shorter than its header opened");
        require(plaintext.size() == format::plaintextLength(data[format::versionOffset],
                                                            size - format::headerLength),
                "plaintext length differs from the body length");
    } catch (const EngineError&) {
    }
    return 0;
}
