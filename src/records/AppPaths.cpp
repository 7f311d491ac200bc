/*
 * Builds the application's paths from the platform's documents and temporary folders. The users
 * file and the login history fall back to bare names in the current folder when the documents
 * folder is unknown.
 */
#include "AppPaths.h"

#include <QDir>
#include <QStandardPaths>

namespace selvarin::records {

namespace {
QString inDocuments(const QString& name) {
    const QString documents = AppPaths::documentsFolder();
    // For example, "/home/u/Documents" gives "/home/u/Documents/users.json", and an empty folder
    // gives "users.json".
    return documents.isEmpty() ? name : documents + QLatin1Char('/') + name;
}
} // namespace

QString AppPaths::documentsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

QString AppPaths::temporaryFolder() {
    return QDir::tempPath();
}

QString AppPaths::storageFolder() {
    // Unlike inDocuments, this has no fallback for an empty documents folder.
    return documentsFolder() + QStringLiteral("/secure_storage");
}

QString AppPaths::usersFile() {
    return inDocuments(QStringLiteral("users.json"));
}

QString AppPaths::loginHistoryFile() {
    return inDocuments(QStringLiteral("login_history_simple.json"));
}

} // namespace selvarin::records
