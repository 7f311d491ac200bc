/*
 * Hands decrypted bytes on from the viewer in two ways: saveDecryptedCopy asks for a target and
 * writes the bytes there, and openWithDefaultApp writes a private file and has the desktop open
 * it. Both coroutines run their disk and opening work on the services' screen worker, and their
 * lambdas capture the shared plaintext by value so it stays alive across each wait. Errors thrown
 * on the worker surface at the co_await and become a short text through errorTextOf. The user is
 * told of the result only if screen still points at a live object after the last wait.
 */
#include "screens/browser/viewer/PlaintextHandOff.h"

#include "screens/common/ScreenText.h"
#include "services/files/OpenedPlaintextFiles.h"

#include "engine/base/EngineError.h"
#include "platform/DefaultApplication.h"
#include "services/AppServices.h"
#include "services/WorkerCall.h"
#include "ui/dialogs/UserPrompts.h"

#include <QSaveFile>

namespace selvarin::screens {

namespace {

using services::ProgressReport;
using services::runOnWorker;
using Outcome = platform::DefaultApplication::Outcome;

// Words an outcome other than Done for the user. Each of the three known failures gets a fixed
// text, and an Error carries its own message when it has one. Anything else falls through to the
// generic text.
QString outcomeText(const platform::DefaultApplication::Result& result) {
    switch (result.outcome) {
    case Outcome::FileNotFound:
        return QStringLiteral("File not found");
    case Outcome::NoApplication:
        return QStringLiteral("No application found to open this file type");
    case Outcome::PermissionDenied:
        return QStringLiteral("Permission denied");
    case Outcome::Error:
        if (!result.message.isEmpty()) {
            return result.message;
        }
        break;
    case Outcome::Done:
        break;
    }
    return QStringLiteral("Failed to open file");
}

} // namespace

QCoro::Task<void> saveDecryptedCopy(services::AppServices& services, ui::UserPrompts& prompts,
                                    QPointer<QObject> screen, QString name,
                                    PlaintextForViewing::Plaintext plaintext) {
    QThreadPool* const worker = services.pools().screenWork();
    QCoro::Task<QString> pick =
        prompts.pickSaveFile(QStringLiteral("Save decrypted file as"), name);
    const QString target = co_await std::move(pick);
    // An empty target means the dialog was cancelled. A screen that closed during the dialog also
    // ends the task before anything is written.
    if (!screen || target.isEmpty()) {
        co_return;
    }
    QString failure;
    try {
        QCoro::Task<void> write =
            runOnWorker<void>(worker, [target, plaintext](const ProgressReport&) {
                // Written beside the target and renamed over it, so a failure keeps the old file.
                QSaveFile file(target);
                // A short write counts as a failure just like a failed open or commit, and
                // QSaveFile then discards its temporary file without touching the target.
                const auto size = static_cast<qint64>(plaintext->size());
                if (!file.open(QIODevice::WriteOnly) ||
                    file.write(reinterpret_cast<const char*>(plaintext->data()), size) != size ||
                    !file.commit()) {
                    // Thrown on the worker thread, carried back through the task and caught below
                    // as a std::exception.
                    throw engine::FileSystemError(file.errorString().toStdString(),
                                                  target.toStdString());
                }
            });
        co_await std::move(write);
    } catch (const std::exception& error) {
        failure = errorTextOf(error);
    }
    // The file is already written at this point; a screen gone meanwhile only means nobody is
    // told.
    if (!screen) {
        co_return;
    }
    if (!failure.isEmpty()) {
        prompts.showMessage(QStringLiteral("Error saving file: ") + failure);
        co_return;
    }
    prompts.showMessage(QStringLiteral("File saved successfully"));
}

QCoro::Task<void> openWithDefaultApp(services::AppServices& services,
                                     services::OpenedPlaintextFiles& openedFiles,
                                     std::shared_ptr<platform::DefaultApplication> opener,
                                     ui::UserPrompts& prompts, QPointer<QObject> screen,
                                     QString name, PlaintextForViewing::Plaintext plaintext) {
    QThreadPool* const worker = services.pools().screenWork();
    const std::chrono::milliseconds lifetime = services.timings().openedFileLifetime;
    QString file;
    platform::DefaultApplication::Result result;
    QString failure;
    try {
        QCoro::Task<QString> write =
            runOnWorker<QString>(worker, [name, plaintext](const ProgressReport&) {
                return services::OpenedPlaintextFiles::write(
                    name, reinterpret_cast<const char*>(plaintext->data()),
                    static_cast<qint64>(plaintext->size()));
            });
        // A failed write throws before file is set, so the cleanup below finds it empty and
        // removes nothing.
        file = co_await std::move(write);
        // From here on the file goes at quit at the latest, whatever happens to this screen.
        openedFiles.keep(file);
        QCoro::Task<platform::DefaultApplication::Result> open =
            runOnWorker<platform::DefaultApplication::Result>(
                worker, [opener, file](const ProgressReport&) { return opener->open(file); });
        result = co_await std::move(open);
    } catch (const std::exception& error) {
        failure = errorTextOf(error);
    }
    // A file is kept only when the open reported Done and nothing threw, and then only for the
    // configured lifetime; any other case deletes a written file at once. Example: the write
    // succeeds and open returns NoApplication, so removeNow(file) runs. This runs whether or not
    // the screen still exists.
    if (result.outcome == Outcome::Done && failure.isEmpty()) {
        openedFiles.removeLater(file, lifetime);
    } else if (!file.isEmpty()) {
        openedFiles.removeNow(file);
    }
    if (!screen) {
        co_return;
    }
    if (!failure.isEmpty()) {
        prompts.showMessage(QStringLiteral("Error opening file: ") + failure);
    } else if (result.outcome == Outcome::Done) {
        prompts.showToneMessage(QStringLiteral("File opened successfully!"),
                                ui::MessageTone::success);
    } else {
        prompts.showToneMessage(outcomeText(result), ui::MessageTone::error);
    }
}

} // namespace selvarin::screens
