/*
 * Runs the hidden files page's hiding flows through the hidden files service. hideBatch sends a
 * list as one batch, with a stop tied to the page, and turns the outcomes into hidden and failed
 * counts. hideFiles and hideFolderTree put it under a progress dialog that its per-file callback
 * redraws. Before each redraw, a QPointer check confirms the page still exists. Folder trees are
 * listed on a worker thread with the storage folder left out, and isFolder checks a path there
 * too.
 */
#include "screens/hidden/FileHiding.h"

#include "screens/common/ScreenText.h"
#include "screens/common/StopWhenGone.h"
#include "screens/hidden/ProgressText.h"
#include "services/WorkerCall.h"
#include "services/hidden/FolderTree.h"
#include "services/hidden/HiddenFilesService.h"
#include "ui/dialogs/UserPrompts.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <functional>

namespace selvarin::screens::fileHiding {

using progressText::elided;
using progressText::nameLineWidth;
using progressText::spinner;

namespace {

// Hides files as one batch. Once the page is gone (a logout), no new move starts unseen.
QCoro::Task<Count> hideBatch(QObject* page, services::HiddenFilesService& service,
                             QStringList files, std::function<void(qsizetype)> onFilesDone) {
    QCoro::Task<std::vector<services::HiddenFileOutcome>> hide =
        service.hideFiles(std::move(files), std::move(onFilesDone), stopWhenGone(page));
    const std::vector<services::HiddenFileOutcome> outcomes = co_await std::move(hide);
    // The service has written each failure to the console already.
    const auto hidden = std::count_if(outcomes.begin(), outcomes.end(),
                                      [](const auto& outcome) { return outcome.done(); });
    // Every outcome that is not done counts as failed: 10 outcomes with 7 done give 7 hidden and 3
    // failed.
    co_return Count{static_cast<int>(hidden), static_cast<int>(std::ssize(outcomes) - hidden)};
}

QCoro::Task<QStringList> listFolderTree(QThreadPool* worker, QString folder) {
    const QString storage = services::HiddenFilesService::storageFolder();
    // The storage folder is left out: its files are hidden already, and hiding them again would
    // only chain their registry entries.
    QCoro::Task<QStringList> walk = services::runOnWorker<QStringList>(
        worker, [folder, storage](const services::ProgressReport&) {
            // The listing runs on the worker thread, and the progress report it is given goes
            // unused.
            return services::FolderTree::filesUnder(folder, storage);
        });
    co_return co_await std::move(walk);
}

} // namespace

QCoro::Task<Count> hideFiles(QObject* page, services::HiddenFilesService& service,
                             ui::UserPrompts& prompts, QStringList files) {
    // This pointer turns null when page is destroyed, and the progress callback checks it before
    // drawing.
    const QPointer<QObject> self(page);
    const auto total = files.size();
    // prompts is held by reference, and total is fixed from the list given at the start.
    const auto showPosition = [&prompts, total](qsizetype position) {
        prompts.showProgress(QStringLiteral("Hiding files..."),
                             QStringLiteral("Processing: %1 / %2").arg(position).arg(total),
                             spinner);
    };
    // Shows 0 / total before the first file finishes.
    showPosition(0);
    try {
        QCoro::Task<Count> hide =
            hideBatch(page, service, files, [self, showPosition](qsizetype filesDone) {
                if (self) {
                    showPosition(filesDone);
                }
            });
        const Count count = co_await std::move(hide);
        prompts.closeProgress();
        co_return count;
    } catch (...) {
        prompts.closeProgress();
        throw;
    }
}

QCoro::Task<bool> isFolder(QThreadPool* worker, QString folder) {
    QCoro::Task<bool> check = services::runOnWorker<bool>(
        worker, [folder](const services::ProgressReport&) { return QFileInfo(folder).isDir(); });
    co_return co_await std::move(check);
}

QCoro::Task<std::optional<FolderCount>> hideFolderTree(QObject* page,
                                                       services::HiddenFilesService& service,
                                                       ui::UserPrompts& prompts,
                                                       QThreadPool* worker, QString folder) {
    const QPointer<QObject> self(page);
    qsizetype found = 0;
    qsizetype takenUp = 0;
    QString currentName;
    // Captures the counters by reference, so each call draws their latest values. It shows
    // "Scanning folder..." until the first walk has counted, then the position, and the last
    // finished file's name once there is one.
    const auto showState = [&] {
        QString text = found == 0 ? QStringLiteral("Scanning folder...")
                                  : QStringLiteral("Processing: %1 / %2").arg(takenUp).arg(found);
        if (!currentName.isEmpty()) {
            text += QLatin1Char('\n') + elided(currentName, nameLineWidth);
        }
        prompts.showProgress(QStringLiteral("Hiding files in folder..."), text, spinner);
    };
    showState();

    // Two walks, as the first only counts: what the second finds is what gets hidden.
    QStringList files;
    QString listingFailure;
    try {
        QCoro::Task<QStringList> count = listFolderTree(worker, folder);
        // found is the size of the first walk, shown as the total. The second walk's list is what
        // gets hidden, so the two can differ if the folder changes between walks.
        found = (co_await std::move(count)).size();
        QCoro::Task<QStringList> walk = listFolderTree(worker, folder);
        files = co_await std::move(walk);
    } catch (const std::exception& error) {
        listingFailure = errorTextOf(error);
    }
    // A failed walk is logged and leaves an empty batch rather than ending the flow. found keeps
    // any count the first walk reached.
    if (!listingFailure.isEmpty()) {
        logFailure(QStringLiteral("Error scanning directory"), listingFailure);
        files.clear();
    }
    // The page can be destroyed while the walks run; in that case nothing is moved.
    if (!self) {
        co_return std::nullopt;
    }
    // The whole batch is counted before its first move.
    showState();

    // The [&] captures live in this coroutine's frame, which lasts until the batch is awaited
    // below.
    QCoro::Task<Count> hide = hideBatch(page, service, files, [&](qsizetype filesDone) {
        if (!self) {
            return;
        }
        takenUp = filesDone;
        // filesDone counts finished files, so the last one sits at filesDone - 1: with 3 done,
        // files[2] is named.
        currentName = filesDone > 0 ? displayName(files[filesDone - 1]) : QString();
        showState();
    });
    const Count hidden = co_await std::move(hide);
    // The dialog closes only after the batch ends. The result pairs the first walk's count with
    // the batch's counts.
    prompts.closeProgress();
    co_return FolderCount{found, hidden};
}

} // namespace selvarin::screens::fileHiding
