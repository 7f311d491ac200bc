/*
 * Turns the opened users record and login history into typed values, throwing GeneralError at the
 * first part that has the wrong shape. memberText lets each login field be missing or of another
 * type without failing the whole history.
 */
#include "AccountRecords.h"

#include "engine/base/EngineError.h"

#include <nlohmann/json.hpp>

namespace selvarin::records {

using engine::GeneralError;

namespace {

QString memberText(const Json& entry, const char* name) {
    const auto member = entry.find(name);
    // For example, {"username": 5} gives an empty user name rather than an error.
    return member != entry.end() && member->is_string()
               ? QString::fromStdString(member->get<std::string>())
               : QString();
}

} // namespace

UsersMap usersFromRecord(const Json& record) {
    if (!record.is_object()) {
        throw GeneralError("Users file is not a JSON object");
    }
    UsersMap users;
    for (auto member = record.begin(); member != record.end(); ++member) {
        if (!member->is_string()) {
            // The message names the user, and one bad hash stops the whole load; no partial map is
            // returned.
            throw GeneralError("Password hash of user " + member.key() + " is not text");
        }
        users.emplace(QString::fromStdString(member.key()),
                      QString::fromStdString(member->get<std::string>()));
    }
    return users;
}

std::vector<LoginRecord> loginRecordsFromRecord(const Json& history) {
    if (!history.is_array()) {
        throw GeneralError("Login history is not a JSON array");
    }
    std::vector<LoginRecord> records;
    // Reserved up front, since every accepted entry adds exactly one record.
    records.reserve(history.size());
    for (const Json& entry : history) {
        // Only the entries themselves must be objects; their contents never cause a throw.
        if (!entry.is_object()) {
            throw GeneralError("Login history entry is not a JSON object");
        }
        records.push_back({memberText(entry, "username"), memberText(entry, "timestamp"),
                           memberText(entry, "date")});
    }
    return records;
}

} // namespace selvarin::records
