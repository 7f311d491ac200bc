#pragma once

#include <QString>

namespace selvarin::records {

// Where the application keeps its files. The documents folder is the one QStandardPaths gives
// (by default ~/Documents); tests move it by pointing HOME and the XDG variables elsewhere.
class AppPaths final {
public:
    AppPaths() = delete;

    // Empty when the platform cannot tell.
    [[nodiscard]] static QString documentsFolder();
    [[nodiscard]] static QString temporaryFolder();
    // documents + "/secure_storage"
    [[nodiscard]] static QString storageFolder();
    // documents + "/users.json", or the bare name (relative to the current folder) without one.
    [[nodiscard]] static QString usersFile();
    [[nodiscard]] static QString loginHistoryFile();
};

} // namespace selvarin::records
