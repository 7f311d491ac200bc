#pragma once

#include "engine/crypto/SecureBytes.h"

#include <QString>

#include <memory>

namespace selvarin::screens {

// A container's content decrypted straight into memory: no file is written anywhere, and a
// damaged container yields nothing at all.
class PlaintextForViewing final {
public:
    using Plaintext = std::shared_ptr<const engine::SecureBytes>;

    PlaintextForViewing() = delete;

    // Blocking: run it on a worker. Fails with the engine's errors (a wrong key included).
    [[nodiscard]] static Plaintext decrypt(const QString& containerPath, const QString& key);
};

} // namespace selvarin::screens
