/*
 * Narrows the preferences folder, the preferences file and the storage folder one at a time
 * through engine::narrowToOwner, printing each change failure to the console.
 */
#include "OwnerOnlyModes.h"

#include "engine/base/Console.h"
#include "engine/files/FileModes.h"

#include <QFileInfo>

namespace selvarin::records {

bool OwnerOnlyModes::narrow(const QString& path) {
    const std::string name = path.toStdString();
    const engine::OwnerOnlyOutcome outcome = engine::narrowToOwner(name);
    // The message is printed whenever there is a change failure, and the outcome's done flag is
    // returned either way.
    if (!outcome.changeFailure.empty()) {
        printLine("Cannot make " + name + " private: " + outcome.changeFailure);
    }
    return outcome.done;
}

void OwnerOnlyModes::correct(const QString& preferencesFile, const QString& storageFolder) {
    // Each call stands alone, so a failure on one path does not keep the next ones from being
    // narrowed.
    narrow(QFileInfo(preferencesFile).absolutePath());
    narrow(preferencesFile);
    narrow(storageFolder);
}

} // namespace selvarin::records
