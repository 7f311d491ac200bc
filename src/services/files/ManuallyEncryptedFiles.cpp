/*
 * Keeps paths in the order they were added, without duplicates. remove drops every copy of a path
 * and does nothing for a path that is not listed.
 */
#include "services/files/ManuallyEncryptedFiles.h"

namespace selvarin::services {

void ManuallyEncryptedFiles::add(const QString& path) {
    if (!m_paths.contains(path)) {
        m_paths.append(path);
    }
}

void ManuallyEncryptedFiles::remove(const QString& path) {
    m_paths.removeAll(path);
}

} // namespace selvarin::services
