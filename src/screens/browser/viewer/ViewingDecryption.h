#pragma once

#include "screens/browser/viewer/PlaintextForViewing.h"
#include "screens/browser/viewer/PlaintextPreview.h"

#include <QString>

namespace selvarin::screens {

// A container decrypted in memory for the viewer: its content and preview, or the verdict that
// the key is wrong.
struct ViewingAttempt {
    bool wrongKey = false;
    PlaintextForViewing::Plaintext plaintext;
    PlaintextPreview preview;

    // Only a key the container's tag refuses counts as wrong; a missing or damaged file is no
    // guess at the key and throws. Reads and decrypts the whole file: run it on a worker.
    [[nodiscard]] static ViewingAttempt decrypt(const QString& containerPath, const QString& key);
};

} // namespace selvarin::screens
