/*
 * Decrypts a container straight into memory through the engine's encryption service, converting
 * the path and key to standard strings, and wraps the bytes in a shared pointer to const for the
 * viewer.
 */
#include "screens/browser/viewer/PlaintextForViewing.h"

#include "engine/format/AdvancedEncryptionService.h"

namespace selvarin::screens {

PlaintextForViewing::Plaintext PlaintextForViewing::decrypt(const QString& containerPath,
                                                            const QString& key) {
    return std::make_shared<const engine::SecureBytes>(
        engine::AdvancedEncryptionService::decryptToMemory(containerPath.toStdString(),
                                                           key.toStdString()));
}

} // namespace selvarin::screens
