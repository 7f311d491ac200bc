/*
 * Builds a viewing attempt. A key that an encrypted container's password check refuses is reported
 * as wrong; otherwise the whole container is decrypted in memory and previewed.
 */
#include "screens/browser/viewer/ViewingDecryption.h"

#include "engine/format/AdvancedEncryptionService.h"

namespace selvarin::screens {

ViewingAttempt ViewingAttempt::decrypt(const QString& containerPath, const QString& key) {
    ViewingAttempt tried;
    const std::string container = containerPath.toStdString();
    // A file not recognised as encrypted skips the key check and goes straight to decryption,
    // whose errors throw.
    tried.wrongKey =
        engine::AdvancedEncryptionService::isEncryptedFile(container) &&
        !engine::AdvancedEncryptionService::validatePassword(container, key.toStdString());
    if (!tried.wrongKey) {
        tried.plaintext = PlaintextForViewing::decrypt(containerPath, key);
        tried.preview = PlaintextPreview::of(tried.plaintext->view());
    }
    return tried;
}

} // namespace selvarin::screens
