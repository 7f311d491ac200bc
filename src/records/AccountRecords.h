#pragma once

#include "SealedRecord.h"

#include <QString>

#include <map>
#include <vector>

namespace selvarin::records {

// User name -> lowercase hex SHA-256 of the password.
using UsersMap = std::map<QString, QString>;

struct LoginRecord {
    QString userName;
    QString timestamp;
    QString date;
};

// The opened users file: an object of user name to password hash. Fails with a GeneralError
// when the record has any other shape.
[[nodiscard]] UsersMap usersFromRecord(const Json& record);

// The opened login history: an array of objects, oldest first; a member that is missing or not
// text reads as empty. Fails with a GeneralError when the record has any other shape.
[[nodiscard]] std::vector<LoginRecord> loginRecordsFromRecord(const Json& history);

} // namespace selvarin::records
