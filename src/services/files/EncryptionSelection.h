#pragma once

#include <QString>
#include <QStringList>

namespace selvarin::services {

// The picked files sorted for encryption: what is skipped and why, what is encrypted, and the
// validator's warnings. Reads the disk: run it on a worker.
struct EncryptionSelection {
    QStringList alreadyEncrypted;    // names
    QStringList beingEncrypted;      // names
    QStringList compatibilityIssues; // names
    QStringList toEncrypt;           // full paths, in picking order
    QString warnings;                // the first five warning messages, one per line

    static constexpr int maxWarnings = 5;

    [[nodiscard]] static EncryptionSelection classify(const QStringList& paths);
    // The "Files Skipped" text; empty when nothing is skipped.
    [[nodiscard]] QString skipReport() const;
};

} // namespace selvarin::services
