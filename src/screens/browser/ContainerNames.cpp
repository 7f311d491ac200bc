/*
 * Derives the names the browser shows and suggests from container paths, working on the
 * ".encrypted" ending case-sensitively.
 */
#include "screens/browser/ContainerNames.h"

#include "screens/common/ScreenText.h"

#include "engine/ContainerName.h"

namespace selvarin::screens {

namespace {
const QString encryptedEnding = QStringLiteral(".encrypted");
}

QString ContainerNames::fileName(const QString& path) {
    return displayName(path);
}

QString ContainerNames::plaintextName(const QString& containerPath) {
    const QString name = fileName(containerPath);
    // The name the Save dialog suggests keeps the spelling the user gave the container.
    if (name.endsWith(encryptedEnding, Qt::CaseSensitive)) {
        // "report.pdf.encrypted" gives "report.pdf", while "report.ENCRYPTED" does not match and
        // gives "report.ENCRYPTED.decrypted".
        return name.chopped(encryptedEnding.size());
    }
    return name + QStringLiteral(".decrypted");
}

QString ContainerNames::originalPath(const QString& containerPath) {
    // Every occurrence is removed, not only a trailing one: "a.encrypted/b.encrypted" becomes
    // "a/b".
    return QString(containerPath).remove(encryptedEnding, Qt::CaseSensitive);
}

bool ContainerNames::hasContainerEnding(const QString& path) {
    // Unlike the case-sensitive ending used above, this test is left to the engine's own suffix
    // rule, applied to the path's std::string form.
    return engine::hasContainerSuffix(path.toStdString());
}

} // namespace selvarin::screens
