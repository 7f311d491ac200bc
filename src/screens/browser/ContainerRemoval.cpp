/*
 * Deletes one container file on the screen's worker pool and then drops a hidden-files registry
 * entry that points at it. The outcome comes back in a ContainerRemoval value rather than as a
 * thrown exception. The file also builds the confirmation question and the results report for a
 * batch deletion. remove runs its steps in order: unlink, read the registry, check the stored
 * file, then forget the entry. A thrown std::exception stops at the step that raised it, and
 * deleted shows whether the file itself was removed.
 */
#include "screens/browser/ContainerRemoval.h"

#include "screens/common/OutcomeReport.h"
#include "screens/common/ScreenText.h"

#include "engine/files/FileLinks.h"
#include "platform/NativeNames.h"
#include "services/AppServices.h"
#include "services/WorkerCall.h"
#include "services/hidden/HiddenFilesService.h"

#include <QFileInfo>

#include <optional>

namespace selvarin::screens {

using services::ProgressReport;
using services::runOnWorker;

QCoro::Task<ContainerRemoval> ContainerRemoval::remove(services::AppServices& services,
                                                       QString path) {
    QThreadPool* const worker = services.pools().screenWork();
    services::HiddenFilesService& hiddenFiles = services.hiddenFiles();
    ContainerRemoval removal;
    try {
        // The path is converted to its native form and removed on the worker so the screen's
        // thread does not wait on the file system; a failure throws with "Cannot delete file".
        QCoro::Task<void> unlink = runOnWorker<void>(worker, [path](const ProgressReport&) {
            engine::removeNameOrThrow(platform::nativePathOf(path).toStdString(),
                                      "Cannot delete file");
        });
        co_await std::move(unlink);
        // Set before the registry steps, so a later registry failure still reports deleted as true
        // alongside the failure text.
        removal.deleted = true;
        QCoro::Task<services::HiddenFilesMap> readRegistry = hiddenFiles.getHiddenFiles();
        const services::HiddenFilesMap registry = co_await std::move(readRegistry);
        std::optional<QString> storedPath;
        // The registry maps stored path to original path. The loop keeps the last stored path
        // whose original equals the deleted path, so with two matches the later one in iteration
        // order wins.
        for (const auto& [stored, original] : registry) {
            if (original == path) {
                storedPath = stored;
            }
        }
        // An entry whose stored file is still there belongs to a hidden file, not to the one
        // just deleted: dropping it would leave that file in storage with no way back.
        if (storedPath) {
            const QString stored = *storedPath;
            QCoro::Task<bool> check = runOnWorker<bool>(
                worker, [stored](const ProgressReport&) { return QFileInfo::exists(stored); });
            if (co_await std::move(check)) {
                storedPath.reset();
            }
        }
        if (storedPath) {
            QCoro::Task<void> forget = hiddenFiles.removeFromHiddenFiles(*storedPath);
            co_await std::move(forget);
        }
    } catch (const std::exception& error) {
        // Only std::exception and its subclasses are caught here; the text comes from errorTextOf.
        removal.failure = errorTextOf(error);
    }
    co_return removal;
}

ui::DialogContent ContainerRemoval::question(const QStringList& names) {
    using Kind = ui::DialogBlock::Kind;
    ui::DialogContent question{
        QStringLiteral("Delete Files?"),
        {{Kind::text, QStringLiteral("Are you sure you want to permanently delete these %1 "
                                     "encrypted files?")
                          .arg(names.size())},
         {Kind::list, bulleted(names), 150},
         {Kind::failure, QStringLiteral("This action cannot be undone.")}},
        QStringLiteral("Delete"),
        QStringLiteral("Cancel")};
    question.objectName = QStringLiteral("deleteFilesDialog");
    return question;
}

ui::DialogContent ContainerRemoval::report(const QStringList& deleted, const QStringList& failed) {
    // Two sections, deleted first and failed second, each headed by its own count.
    return outcomeReport(
        QStringLiteral("Delete Results"),
        QStringLiteral("Deleted ") + plural(deleted.size(), QStringLiteral("file")), deleted,
        QStringLiteral("Failed to delete ") + plural(failed.size(), QStringLiteral("file")), failed,
        QStringLiteral("deleteResultsDialog"));
}

} // namespace selvarin::screens
