/*
 * Prepares picked containers for decryption. It drops empty and repeated paths, runs the engine's
 * validator once over the whole list, and finds which decryption outputs already exist on disk.
 */
#include "services/files/DecryptionSelection.h"
#include "services/files/WarningsText.h"

#include "services/UserText.h"

#include "engine/files/FileSystemValidator.h"
#include "engine/format/AdvancedEncryptionService.h"

#include <filesystem>
#include <system_error>
#include <vector>

namespace selvarin::services {

QStringList DecryptionSelection::usablePaths(const QStringList& picked) {
    QStringList paths;
    for (const QString& path : picked) {
        // The first occurrence is kept, so the picking order survives.
        if (!path.isEmpty() && !paths.contains(path)) {
            paths << path;
        }
    }
    return paths;
}

DecryptionSelection DecryptionSelection::classify(const QStringList& paths) {
    std::vector<std::string> files;
    files.reserve(static_cast<std::size_t>(paths.size()));
    for (const QString& path : paths) {
        files.push_back(path.toStdString());
    }
    const engine::ValidationResult validation =
        engine::FileSystemValidator::validateFilesForDecryption(files);
    DecryptionSelection selection;
    for (const QString& path : paths) {
        // The verdict is the same for every path, so either all paths are decrypted or all are
        // held back by name.
        if (validation.hasErrors()) {
            selection.compatibilityIssues << displayName(path);
        } else {
            selection.toDecrypt << path;
        }
    }
    selection.warnings = warningsText(validation, maxWarnings);
    return selection;
}

QStringList DecryptionSelection::existingOutputs(const QStringList& containers) {
    QStringList existing;
    for (const QString& container : containers) {
        const std::string output =
            engine::AdvancedEncryptionService::decryptedPathFor(container.toStdString());
        std::error_code code;
        // symlink_status judges the name itself, so a link counts as existing even when it
        // dangles. When the status cannot be read, the output is left out of the list.
        if (std::filesystem::exists(std::filesystem::symlink_status(output, code))) {
            existing << QString::fromStdString(output);
        }
    }
    return existing;
}

} // namespace selvarin::services
