// Opening an in-memory container where the input also chooses the passphrase: the first byte is
// the passphrase length, then the passphrase bytes (any bytes, not only UTF-8), then the container.
#include "FuzzCheck.h"

#include "engine/base/EngineError.h"
#include "engine/format/ContainerFormat.h"
#include "engine/format/MemoryContainer.h"

#include <algorithm>
#include <string_view>

using namespace selvarin::engine;
using selvarin::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const std::size_t passphraseLength = std::min<std::size_t>(data[0], size - 1);
    const std::string_view passphrase(reinterpret_cast<const char*>(data + 1), passphraseLength);
    const std::span<const std::uint8_t> container(data + 1 + passphraseLength,
                                                  size - 1 - passphraseLength);
    try {
        const std::vector<std::uint8_t> plaintext = MemoryContainer::open(container, passphrase);
        require(container.size() >= format::headerLength,
                "a container shorter than its header opened");
        require(plaintext.size() ==
                    format::plaintextLength(container[format::versionOffset],
                                            container.size() - format::headerLength),
                "plaintext length differs from the body length");
    } catch (const EngineError&) {
    }
    return 0;
}
