#pragma once

#include "engine/SecureBytes.h"

#include <QString>

#include <memory>

namespace selvarin::screens {

// A container's content read into memory without a decrypted file staying anywhere.
//
// The container is copied into a folder of its own under the system temporary folder
// ("{temp}/selvarin-view-XXXXXX", readable by this user only), decrypted there to
// "temp_decrypted_{ms}.decrypted", read into memory, and the folder with both files is removed
// before this returns or fails. Nothing is written next to the container.
class PlaintextForViewing final {
public:
    using Plaintext = std::shared_ptr<const engine::SecureBytes>;

    PlaintextForViewing() = delete;

    // Blocking: run it on a worker. Fails with the engine's errors (a wrong key included).
    [[nodiscard]] static Plaintext decrypt(const QString& containerPath, const QString& key);
};

} // namespace selvarin::screens
