#include "WatchCommands.h"

#include "ListingText.h"
#include "PasswordSource.h"

#include "engine/base/Console.h"
#include "engine/base/EngineError.h"
#include "engine/process/StopSignal.h"
#include "services/autoencryption/AutoEncryptionService.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>

#include <coroutine>
#include <functional>

namespace selvarin::cli {

using services::AutoEncryptionService;

namespace {

std::optional<bool> onOff(const std::string& text) {
    if (text == "on") {
        return true;
    }
    if (text == "off") {
        return false;
    }
    return std::nullopt;
}

// Resumes its coroutine once the notifier's descriptor is readable. The coroutine resumes from
// the event loop, never inside the notifier's own signal, so the notifier may be destroyed then.
// (Awaiting the signal through qCoro would copy its private tag argument, which is never built.)
class Readable {
public:
    explicit Readable(QSocketNotifier& notifier)
        : m_notifier(notifier) {}

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) {
        QSocketNotifier* notifier = &m_notifier;
        QObject::connect(
            notifier, &QSocketNotifier::activated, notifier,
            [notifier, waiter] {
                notifier->setEnabled(false);
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [waiter] { waiter.resume(); },
                    Qt::QueuedConnection);
            },
            Qt::SingleShotConnection);
    }
    void await_resume() const noexcept {}

private:
    QSocketNotifier& m_notifier;
};

// Completes when SIGINT or SIGTERM arrives.
QCoro::Task<void> stopSignal() {
    const engine::StopSignalDescriptor stopRequests;
    QSocketNotifier notifier(stopRequests.descriptor(), QSocketNotifier::Read);
    co_await Readable(notifier);
}

int usage(const std::string& message) {
    printError("selvarin-cli watch: " + message);
    printError(usageText(Command::Watch));
    return 2;
}

} // namespace

void blockStopSignals() {
    engine::blockStopSignals();
}

namespace {

QCoro::Task<int> runWatchCommand(AutoEncryptionService& service, Invocation invocation) {
    const std::vector<std::string>& args = invocation.files;
    const std::string sub = args.empty() ? "" : args[0];
    const auto expect = [&](std::size_t count) { return args.size() == count; };

    if (sub == "run" && expect(1)) {
        QCoro::Task<void> load = service.loadConfig();
        co_await std::move(load);
        if (!service.watchesInThisProcess()) {
            QCoro::Task<bool> start = service.startWatching();
            if (!co_await std::move(start)) {
                printError(service.watchesElsewhere()
                               ? "selvarin-cli watch: watching already runs in another process"
                               : "selvarin-cli watch: nothing to watch (add a folder with its "
                                 "key first)");
                co_return 1;
            }
        }
        printLine("Watching " + std::to_string(service.watchCount()) +
                  " folder(s); stop with Ctrl+C");
        QCoro::Task<void> stop = stopSignal();
        co_await std::move(stop);
        printLine("Stopping: finishing the file in hand");
        QCoro::Task<void> shutdown = service.shutdown();
        co_await std::move(shutdown);
        co_return 0;
    }

    // Everything else only changes or shows the stored configuration.
    sendConsoleLinesToStandardError();
    QCoro::Task<void> load = service.loadConfig(false);
    co_await std::move(load);
    // A configuration that cannot be read is never changed, and never listed as empty.
    if (const auto& problem = service.configProblem()) {
        printError("selvarin-cli watch: " + problem->toStdString());
        co_return 1;
    }

    if (sub == "add" && expect(2)) {
        const QString folder = QFileInfo(QString::fromStdString(args[1])).absoluteFilePath();
        if (!QFileInfo(folder).isDir()) {
            printError("warning: " + folder.toStdString() + " is not a folder (yet)");
        }
        if (service.folders().contains(folder)) {
            printError(folder.toStdString() + " is already watched; its key stays as it was");
            co_return 1;
        }
        const std::string key = obtainPassword(PasswordRequest{invocation.passwordFile, true});
        QCoro::Task<void> add = service.addFolder(folder, QString::fromStdString(key));
        co_await std::move(add);
        co_return 0;
    }
    if (sub == "remove" && expect(2)) {
        const QString folder = QFileInfo(QString::fromStdString(args[1])).absoluteFilePath();
        const QString listed =
            service.folders().contains(folder) ? folder : QString::fromStdString(args[1]);
        if (!service.folders().contains(listed)) {
            printError(args[1] + " is not watched");
            co_return 1;
        }
        QCoro::Task<void> remove = service.removeFolder(listed);
        co_await std::move(remove);
        co_return 0;
    }
    if (sub == "list" && expect(1)) {
        printData(std::string("Running: ") + (service.isRunning() ? "yes" : "no"));
        printData(std::string("Delete original: ") + (service.deleteOriginal() ? "on" : "off"));
        printData(std::string("Encrypt existing files: ") +
                  (service.encryptExistingFiles() ? "on" : "off"));
        for (const QString& folder : service.folders()) {
            printData("Folder: " + escapedForListing(folder.toStdString()));
        }
        co_return 0;
    }
    if (sub == "option" && expect(3) && onOff(args[2])) {
        const bool value = *onOff(args[2]);
        if (args[1] == "delete-original") {
            QCoro::Task<void> set = service.setDeleteOriginal(value);
            co_await std::move(set);
            co_return 0;
        }
        if (args[1] == "encrypt-existing") {
            QCoro::Task<void> set = service.setEncryptExistingFiles(value);
            co_await std::move(set);
            co_return 0;
        }
    }
    if (sub == "start" && expect(1)) {
        QCoro::Task<bool> start = service.startWatching();
        if (co_await std::move(start)) {
            co_return 0;
        }
        printError("selvarin-cli watch: nothing to watch (add a folder with its key first)");
        co_return 1;
    }
    if (sub == "stop" && expect(1)) {
        QCoro::Task<void> stop = service.stopWatching();
        co_await std::move(stop);
        co_return 0;
    }
    if (sub == "log" && expect(1)) {
        QCoro::Task<QStringList> read = service.listLogsOrThrow();
        for (const QString& line : co_await std::move(read)) {
            printData(escapedForListing(line.toStdString()));
        }
        co_return 0;
    }
    co_return usage(sub.empty() ? "no subcommand given" : "cannot understand '" + sub + "' here");
}

} // namespace

QCoro::Task<int> runWatch(AutoEncryptionService& service, Invocation invocation) {
    try {
        QCoro::Task<int> command = runWatchCommand(service, std::move(invocation));
        co_return co_await std::move(command);
    } catch (const std::exception& error) {
        printError("selvarin-cli watch: " + engine::errorText(error));
        co_return 1;
    }
}

} // namespace selvarin::cli
