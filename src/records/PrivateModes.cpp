/*
 * Restricts the preferences folder, the preferences file and the storage folder to their owner,
 * leaving any path that is already private untouched.
 */
#include "PrivateModes.h"

#include "engine/base/Console.h"

#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace selvarin::records {

bool PrivateModes::narrow(const QString& path) {
    const std::string name = path.toStdString();
    struct stat info {};
    if (::stat(name.c_str(), &info) != 0) {
        // A path that does not exist counts as success; any other stat failure does not.
        return errno == ENOENT;
    }
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) == 0) {
        return true;
    }
    // Folders get 0700 so the owner can still enter them, and files get 0600; a file at 0644, for
    // example, becomes 0600.
    const mode_t wanted = S_ISDIR(info.st_mode) ? S_IRWXU : (S_IRUSR | S_IWUSR);
    if (::chmod(name.c_str(), wanted) != 0) {
        printLine("Cannot make " + name + " private: " + std::strerror(errno));
        return false;
    }
    return true;
}

void PrivateModes::correct(const QString& preferencesFile, const QString& storageFolder) {
    // The results are ignored, so each path is tried even when an earlier one fails.
    narrow(QFileInfo(preferencesFile).absolutePath());
    narrow(preferencesFile);
    narrow(storageFolder);
}

} // namespace selvarin::records
