#pragma once

#include "engine/files/FileIdentity.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace selvarin::screens {

// What became of a container after a fully successful decryption run.
struct DecryptedContainerRemoval {
    bool decrypted = true; // the plain file is there and belongs to this container alone
    QString error;         // empty when the container was deleted; otherwise why it was kept

    // A container goes only when its plain copy is on disk, no other container of the run was
    // decrypted to the same name (the later one would have replaced the earlier one's content),
    // and it still is the file that was read. One entry per container, in order. Touches the
    // disk: run it on a worker.
    [[nodiscard]] static std::vector<DecryptedContainerRemoval>
    removeAll(const QStringList& containers, const QStringList& outputs,
              const std::vector<engine::FileIdentity>& read);
};

} // namespace selvarin::screens
