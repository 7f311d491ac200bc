#include "services/files/ManuallyEncryptedFiles.h"

namespace selvarin::services {

namespace {

// Touched from the user-interface thread only.
QStringList& list() {
    static QStringList paths;
    return paths;
}

} // namespace

QStringList ManuallyEncryptedFiles::paths() {
    return list();
}

void ManuallyEncryptedFiles::add(const QString& path) {
    if (!list().contains(path)) {
        list().append(path);
    }
}

void ManuallyEncryptedFiles::remove(const QString& path) {
    list().removeAll(path);
}

} // namespace selvarin::services
