/*
 * Scans the application's temporary folder once and removes folders whose names start with a
 * private-temporary prefix and that are older than the cut-off. It skips anything that is not a
 * real directory or is not owned by this user. A problem with any one entry skips that entry
 * instead of ending the scan.
 */
#include "services/files/LeftoverPlaintext.h"

#include "services/UserText.h"

#include "records/AppPaths.h"
#include "records/PrivateTemporaryFolder.h"

#include "engine/files/FileModes.h"

#include <filesystem>
#include <string_view>

namespace selvarin::services {

namespace fs = std::filesystem;

namespace {

// A match on any one of the prefixes is enough; names are compared by prefix only.
bool isPlaintextFolder(const std::string& name) {
    for (const std::string_view prefix : records::PrivateTemporaryFolder::prefixes) {
        if (name.starts_with(prefix)) {
            return true;
        }
    }
    return false;
}

} // namespace

int removeLeftoverPlaintext(std::chrono::seconds age) {
    const fs::path temporary = records::AppPaths::temporaryFolder().toStdString();
    const auto cutOff = fs::file_time_type::clock::now() - age;
    int removed = 0;
    std::error_code error;
    // If the temporary folder cannot be opened, error is set and the loop has nothing to visit.
    for (const fs::directory_entry& entry : fs::directory_iterator(temporary, error)) {
        std::error_code ignored;
        // Links are skipped so that a removal never follows one to a folder somewhere else.
        if (!entry.is_directory(ignored) || entry.is_symlink(ignored) ||
            !isPlaintextFolder(entry.path().filename().string()) ||
            !engine::ownedByThisUser(entry.path().string()) ||
            entry.last_write_time(ignored) > cutOff) {
            continue;
        }
        // An entry counts as removed only when remove_all reports no error.
        if (fs::remove_all(entry.path(), ignored) != static_cast<std::uintmax_t>(-1) && !ignored) {
            ++removed;
        }
    }
    if (removed > 0) {
        console(QStringLiteral("Removed %1 leftover folders of decrypted content").arg(removed));
    }
    return removed;
}

} // namespace selvarin::services
