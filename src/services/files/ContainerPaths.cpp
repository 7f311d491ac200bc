/*
 * Derives the display name, the save name and the original path of a container from its path by
 * working on the name's ending.
 */
#include "services/files/ContainerPaths.h"

#include "services/UserText.h"

#include "engine/format/ContainerName.h"

namespace selvarin::services {

namespace {
const QString encryptedEnding = QStringLiteral(".encrypted");
}

QString ContainerPaths::fileName(const QString& path) {
    return displayName(path);
}

QString ContainerPaths::plaintextName(const QString& containerPath) {
    const QString name = fileName(containerPath);
    // The name the Save dialog suggests keeps the spelling the user gave the container.
    if (name.endsWith(encryptedEnding, Qt::CaseSensitive)) {
        // For example, report.pdf.encrypted gives report.pdf, while report.pdf.ENCRYPTED gives
        // report.pdf.ENCRYPTED.decrypted.
        return name.chopped(encryptedEnding.size());
    }
    return name + QStringLiteral(".decrypted");
}

QString ContainerPaths::originalPath(const QString& containerPath) {
    // Removes every occurrence, not only the last one: a.encrypted.b.encrypted becomes a.b.
    return QString(containerPath).remove(encryptedEnding, Qt::CaseSensitive);
}

bool ContainerPaths::hasContainerEnding(const QString& path) {
    return engine::hasContainerSuffix(path.toStdString());
}

} // namespace selvarin::services
