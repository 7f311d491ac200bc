#pragma once

#include <QString>

namespace selvarin::records {

// The preferences hold the account's password hash and the sealed records, and the storage
// folder holds the hidden files, so only their owner may reach them: the preferences folder
// 0700, the preferences file 0600 and the storage folder 0700. The hidden files keep their own
// modes, so that a restore gives them back unchanged; the folder is what protects them.
class OwnerOnlyModes final {
public:
    OwnerOnlyModes() = delete;

    // Narrows each of the three to its private mode when it exists and is wider; a path that
    // cannot be corrected is reported on the console and left as it is.
    static void correct(const QString& preferencesFile, const QString& storageFolder);
    // Narrows one path: 0700 for a folder, 0600 for a file. False when it failed.
    static bool narrow(const QString& path);
};

} // namespace selvarin::records
