/*
 * Sorts picked files for encryption and builds the report of the skipped ones. The validator runs
 * once over the whole selection before any sorting. Each path goes to the first list that matches:
 * a container ending, a working-file ending, an existing container next to it or content the
 * engine recognizes as encrypted, then the validator's verdict. skipReport() joins the non-empty
 * skip lists under their headings.
 */
#include "services/files/EncryptionSelection.h"
#include "services/files/WarningsText.h"

#include "services/UserText.h"

#include "engine/base/PathText.h"
#include "engine/files/FileSystemValidator.h"
#include "engine/format/AdvancedEncryptionService.h"

#include <QFileInfo>

#include <vector>

namespace selvarin::services {

using engine::AdvancedEncryptionService;

EncryptionSelection EncryptionSelection::classify(const QStringList& paths) {
    std::vector<std::string> files;
    files.reserve(static_cast<std::size_t>(paths.size()));
    for (const QString& path : paths) {
        files.push_back(path.toStdString());
    }
    const engine::ValidationResult validation =
        engine::FileSystemValidator::validateFilesForEncryption(files);

    EncryptionSelection selection;
    const QString encrypted = QString::fromUtf8(AdvancedEncryptionService::encryptedSuffix.data(),
                                                AdvancedEncryptionService::encryptedSuffix.size());
    const QString encrypting =
        QString::fromUtf8(AdvancedEncryptionService::encryptingSuffix.data(),
                          AdvancedEncryptionService::encryptingSuffix.size());
    for (const QString& path : paths) {
        const QString lower = path.toLower();
        const QString name = displayName(path);
        if (lower.endsWith(encrypted)) {
            selection.alreadyEncrypted << name;
        } else if (lower.endsWith(encrypting)) {
            selection.beingEncrypted << name;
        } else if (QFileInfo::exists(path + encrypted) ||
                   AdvancedEncryptionService::isEncryptedFile(path.toStdString())) {
            selection.alreadyEncrypted << name;
        } else if (validation.hasErrors()) {
            // One file the validator rejects holds back every file not yet sorted out.
            selection.compatibilityIssues << name;
        } else {
            selection.toEncrypt << path;
        }
    }
    // Warnings come from the whole selection, even when every file was skipped for another reason.
    selection.warnings = warningsText(validation, maxWarnings);
    return selection;
}

QString EncryptionSelection::skipReport() const {
    const struct {
        const QStringList& names;
        const char* heading;
    } lists[] = {
        {alreadyEncrypted, "Already encrypted files:\n"},
        {beingEncrypted, "Files currently being encrypted:\n"},
        {compatibilityIssues, "Files with compatibility issues:\n"},
    };
    QString report;
    for (const auto& list : lists) {
        if (list.names.isEmpty()) {
            continue;
        }
        // Each non-empty list gives its heading, its bulleted names and a blank line, in the fixed
        // order of the table above.
        report += QString::fromUtf8(list.heading) + bulleted(list.names) + QStringLiteral("\n\n");
    }
    // When nothing is skipped, the text stays empty, without the closing sentence.
    if (report.isEmpty()) {
        return report;
    }
    return report + QStringLiteral("These files will be skipped during encryption.");
}

} // namespace selvarin::services
