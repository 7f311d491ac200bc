// The readers of the opened users file and login history, fed arbitrary JSON text (the sealing
// around them is fuzzed by fuzz_sealed_record). They either fail with the engine's error or give
// exactly one entry per member or element.
#include "FuzzCheck.h"

#include "engine/base/EngineError.h"
#include "records/AccountRecords.h"

#include <nlohmann/json.hpp>

using namespace selvarin;
using selvarin::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const records::Json record = records::Json::parse(data, data + size, nullptr, false);
    if (record.is_discarded()) {
        return 0;
    }
    try {
        const records::UsersMap users = records::usersFromRecord(record);
        require(record.is_object() && users.size() <= record.size(),
                "the users file gave more users than it has members");
    } catch (const engine::EngineError&) {
    }
    try {
        const auto logins = records::loginRecordsFromRecord(record);
        require(record.is_array() && logins.size() == record.size(),
                "the login history lost or invented entries");
    } catch (const engine::EngineError&) {
    }
    return 0;
}
