// Opening a sealed record. The body is unauthenticated counter-mode ciphertext, so a mutated seed
// decrypts to mutated JSON text and the record parser is fuzzed through the container. A record
// that opens must survive a round trip through its own text.
#include "FuzzCheck.h"

#include "engine/base/EngineError.h"
#include "records/SealedRecord.h"

#include <nlohmann/json.hpp>

using namespace selvarin;
using selvarin::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        const records::Json record = records::SealedRecord::open({data, size}, fuzz::passphrase);
        require(records::Json::parse(record.dump()) == record,
                "an opened record does not survive its own text");
    } catch (const engine::EngineError&) {
    }
    return 0;
}
