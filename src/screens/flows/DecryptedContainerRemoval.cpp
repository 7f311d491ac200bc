/*
 * Decides, container by container, whether a fully decrypted run may delete its encrypted files,
 * and deletes the ones that qualify. removeAll first counts how often each output name occurs. It
 * then refuses any container whose output is shared or absent. Otherwise it hands the container
 * and the identity recorded when it was read to removeReadContainer. That helper deletes the file
 * only if it is still unchanged, and turns any exception into text. The results come back in the
 * order of the containers.
 */
#include "screens/flows/DecryptedContainerRemoval.h"

#include "screens/common/ScreenText.h"

#include "engine/base/EngineError.h"

#include <QHash>

#include <filesystem>
#include <system_error>

namespace selvarin::screens {

namespace {

// Every result here has decrypted set to true, because removeAll calls this only once the plain
// file has been found. error stays empty only when removeIfUnchanged reports the deletion, and an
// exception becomes error text instead of escaping to the worker.
DecryptedContainerRemoval removeReadContainer(const std::string& container,
                                              const engine::FileIdentity& read) {
    try {
        if (engine::removeIfUnchanged(container, read)) {
            return {true, {}};
        }
        return {true,
                errorTextOf(engine::FileSystemError(
                    "The encrypted file changed after it was decrypted; it was kept", container))};
    } catch (const std::exception& error) {
        return {true, errorTextOf(error)};
    }
}

} // namespace

std::vector<DecryptedContainerRemoval>
DecryptedContainerRemoval::removeAll(const QStringList& containers, const QStringList& outputs,
                                     const std::vector<engine::FileIdentity>& read) {
    namespace fs = std::filesystem;
    // Outputs {a, b, a} give a=2 and b=1, so both containers decrypted to a are kept, while the
    // one decrypted to b may go.
    QHash<QString, int> uses;
    for (const QString& output : outputs) {
        ++uses[output];
    }
    std::vector<DecryptedContainerRemoval> removals;
    for (int i = 0; i < containers.size(); ++i) {
        const std::string container = containers[i].toStdString();
        // QStringList::value gives an empty string past the end of outputs, so a container without
        // an output falls into the missing branch below.
        const QString output = outputs.value(i);
        // The error_code overload of exists does not throw; on a failure it returns false, and the
        // container is then kept as if its plain file were missing.
        std::error_code code;
        if (uses.value(output) > 1) {
            removals.push_back(
                {false, errorTextOf(engine::FileSystemError(
                            "Another file of this run was decrypted to the same name; the "
                            "encrypted file was kept",
                            output.toStdString()))});
        } else if (output.isEmpty() || !fs::exists(output.toStdString(), code)) {
            removals.push_back({false, errorTextOf(engine::FileSystemError(
                                           "The decrypted file is missing; the encrypted file "
                                           "was kept",
                                           output.toStdString()))});
        } else {
            // read must hold an entry for every index that reaches this branch, because it is
            // indexed like containers.
            removals.push_back(removeReadContainer(container, read[static_cast<std::size_t>(i)]));
        }
    }
    return removals;
}

} // namespace selvarin::screens
