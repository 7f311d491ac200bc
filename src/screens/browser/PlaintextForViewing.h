#pragma once

#include "engine/SecureBytes.h"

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

    // The prefix of the private folders that versions which decrypted through a temporary copy
    // made; leftovers of theirs are still cleaned up.
    static constexpr const char* folderPrefix = "selvarin-view-";
};

} // namespace selvarin::screens
