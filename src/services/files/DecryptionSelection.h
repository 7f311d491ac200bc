#pragma once

#include <QString>
#include <QStringList>

namespace selvarin::services {

// The picked containers sorted for decryption: what is decrypted, what the validator holds back,
// and its warnings. Reads the disk: run it on a worker.
struct DecryptionSelection {
    QStringList toDecrypt;           // full paths, in picking order
    QStringList compatibilityIssues; // names
    QString warnings;                // the first three warning messages, one per line

    static constexpr int maxWarnings = 3;

    // The picker may give entries without a path; the same container picked twice is kept once,
    // as two jobs on one container would share its working file.
    [[nodiscard]] static QStringList usablePaths(const QStringList& picked);
    // The validator's verdict is about the whole selection: one unusable file holds back all.
    [[nodiscard]] static DecryptionSelection classify(const QStringList& paths);
    // The plain files that decrypting these containers would replace.
    [[nodiscard]] static QStringList existingOutputs(const QStringList& containers);
};

} // namespace selvarin::services
