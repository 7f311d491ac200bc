#include "services/autoencryption/WatchedFileEncryption.h"

#include "services/ConsoleName.h"
#include "services/autoencryption/ContainerAlias.h"

#include "engine/base/Console.h"
#include "engine/files/FileLinks.h"
#include "engine/files/FileLock.h"
#include "engine/format/AdvancedEncryptionService.h"
#include "platform/FileActivity.h"
#include "platform/NativeNames.h"
#include "platform/TreeWalk.h"

namespace selvarin::services {

using engine::AdvancedEncryptionService;

namespace {

// Same file, same content: what matters for its container and for deleting it. (A chmod or a
// second name moves the status-change time without changing either.)
bool sameContent(const engine::FileIdentity& a, const engine::FileIdentity& b) {
    return a.sameObject(b) && a.size == b.size && a.modifiedNs == b.modifiedNs;
}

// Whether another operation (in this process or another) holds the working file that an
// encryption of path would write: the engine would refuse, and the file is only busy, not failed.
bool workingFileBusy(const std::string& file) {
    return engine::lockHeldElsewhere(file +
                                     std::string(AdvancedEncryptionService::encryptingSuffix));
}

} // namespace

std::optional<engine::FileIdentity> identityOf(const QString& path) {
    try {
        return engine::FileIdentity::ofPath(platform::nativePathOf(path).toStdString());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool isFile(const QString& path) {
    const auto status = platform::statusOf(path, false);
    return status && status->kind == platform::EntryKind::File;
}

WatchedFileOutcome encryptWatchedFile(const WatchedFile& watched) {
    const QString& path = watched.path;
    const std::string file = platform::nativePathOf(path).toStdString();
    const auto progress = [&](double done) {
        if (done == 1.0) {
            printLine("Auto encryption completed for: " + consoleName(path));
        }
    };
    const auto cancelled = [stopping = watched.stopping] { return stopping->load(); };
    if (workingFileBusy(file)) {
        WatchedFileOutcome outcome;
        outcome.busy = true;
        return outcome;
    }
    const std::string key = watched.key.toStdString();
    std::string container;
    if (watched.containerExists) {
        // Never replaces the container that is there: this file's goes to the next free name.
        const ContainerAlias alias(file);
        container = AdvancedEncryptionService::encryptFile(alias.path(), progress, key, cancelled);
    } else {
        container = AdvancedEncryptionService::encryptFile(file, progress, key, cancelled);
    }
    WatchedFileOutcome outcome{platform::pathFromNative(QByteArray::fromStdString(container))};
    // A container of content that changed meanwhile is stale: drop our own fresh container and
    // look again once the writer is done.
    const std::optional<engine::FileIdentity> after = engine::FileIdentity::ofPath(file);
    if (!after || !sameContent(*after, watched.before) || platform::isOpenForWriting(path)) {
        engine::removeName(container);
        outcome.changedMeanwhile = true;
        return outcome;
    }
    if (watched.deleteOriginal && !watched.stopping->load()) {
        if (!engine::removeIfUnchanged(file, *after)) {
            engine::removeName(container);
            outcome.changedMeanwhile = true;
            return outcome;
        }
        outcome.originalDeleted = true;
    }
    return outcome;
}

} // namespace selvarin::services
