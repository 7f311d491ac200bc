#pragma once

#include <QString>
#include <QStringList>

namespace selvarin::services {

// Containers the encrypt flow made during this process, in the order they were made. The
// encrypted files browser lists them beside the ones it finds in watched folders; it is kept in
// memory only and shared by every browser.
class ManuallyEncryptedFiles final {
public:
    [[nodiscard]] static QStringList paths();
    // Appends the path unless it is already listed.
    static void add(const QString& path);
    static void remove(const QString& path);
};

} // namespace selvarin::services
