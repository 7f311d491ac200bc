// Opening an in-memory container under the passphrase of the seeds: any input either opens into
// a plaintext as long as its body (without the MAC) or fails with one of the engine's errors.
#include "FuzzCheck.h"

#include "engine/ContainerFormat.h"
#include "engine/EngineError.h"
#include "engine/MemoryContainer.h"

using namespace selvarin::engine;
using selvarin::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const std::vector<std::uint8_t> plaintext =
            MemoryContainer::open({data, size}, selvarin::fuzz::passphrase);
        // Only a readable version opens, and its trailer (the body MAC of version 2) is no
        // plaintext.
        require(size >= format::headerLength, "a container shorter than its header opened");
        const std::size_t trailer = format::trailerLength(data[format::versionOffset]);
        require(plaintext.size() == size - format::headerLength - trailer,
                "plaintext length differs from the body length");
    } catch (const EngineError&) {
    }
    return 0;
}
