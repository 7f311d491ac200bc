/*
 * Implements the watch command on top of AutoEncryptionService. "run" keeps the process watching
 * until SIGINT or SIGTERM; the other subcommands read or change the stored configuration and
 * return. runWatchCommand loads the configuration, stops if it reports a problem, and dispatches
 * through a table that pairs each name with its exact word count. runWatch turns a std::exception
 * from any of them into one message and status 1. Stop signals are awaited through a
 * StopSignalDescriptor watched by a QSocketNotifier, and the Readable awaiter resumes the waiting
 * coroutine from the Qt event loop.
 */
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

// Only the exact lowercase words count; "On" or "yes" give nullopt, which setOption answers with
// usage.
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

    // Always suspends, because readiness is learned only from the notifier's signal.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) {
        QSocketNotifier* notifier = &m_notifier;
        QObject::connect(
            notifier, &QSocketNotifier::activated, notifier,
            [notifier, waiter] {
                // Disabling the notifier stops further activations while the queued resume is
                // pending; the connection itself is also single-shot.
                notifier->setEnabled(false);
                // Queued on the application object, so the resume runs only after activated has
                // returned.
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
    // The descriptor and notifier live in this coroutine's frame, so both last exactly as long as
    // the wait.
    const engine::StopSignalDescriptor stopRequests;
    QSocketNotifier notifier(stopRequests.descriptor(), QSocketNotifier::Read);
    co_await Readable(notifier);
}

// Prints the message and the watch usage text, then gives status 2 as other usage errors do.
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

// Watching starts only when this process is not already watching after the load. A false start
// means either another process watches or no folder is configured, and watchesElsewhere picks the
// message.
QCoro::Task<int> runWatching(AutoEncryptionService& service) {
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
    // Then waits for a stop signal and awaits the service's shutdown before returning 0.
    printLine("Watching " + std::to_string(service.watchCount()) + " folder(s); stop with Ctrl+C");
    QCoro::Task<void> stop = stopSignal();
    co_await std::move(stop);
    printLine("Stopping: finishing the file in hand");
    QCoro::Task<void> shutdown = service.shutdown();
    co_await std::move(shutdown);
    co_return 0;
}

QCoro::Task<int> addFolder(AutoEncryptionService& service, Invocation invocation) {
    // files[0] is the subcommand word, so files[1] is the folder, made absolute against the
    // current folder.
    const QString folder =
        QFileInfo(QString::fromStdString(invocation.files[1])).absoluteFilePath();
    // A missing folder is only warned about; it is still added.
    if (!QFileInfo(folder).isDir()) {
        printError("warning: " + folder.toStdString() + " is not a folder (yet)");
    }
    // Checked before asking for a key, so an already watched folder never prompts; it gets status
    // 1 and its key is left as it was.
    if (service.folders().contains(folder)) {
        printError(folder.toStdString() + " is already watched; its key stays as it was");
        co_return 1;
    }
    // confirm is true, so a terminal asks twice, as for a new key.
    const std::string key = obtainPassword(PasswordRequest{invocation.passwordFile, true});
    QCoro::Task<void> add = service.addFolder(folder, QString::fromStdString(key));
    co_await std::move(add);
    co_return 0;
}

QCoro::Task<int> removeFolder(AutoEncryptionService& service, Invocation invocation) {
    const std::string& given = invocation.files[1];
    const QString folder = QFileInfo(QString::fromStdString(given)).absoluteFilePath();
    // The absolute form is tried first, then the text as given, so an entry stored in another form
    // can still be removed by typing it exactly.
    const QString listed =
        service.folders().contains(folder) ? folder : QString::fromStdString(given);
    if (!service.folders().contains(listed)) {
        printError(given + " is not watched");
        co_return 1;
    }
    QCoro::Task<void> remove = service.removeFolder(listed);
    co_await std::move(remove);
    co_return 0;
}

// Each value goes to standard output through printData, which by now carries nothing else, because
// runWatchCommand sent console lines to standard error.
QCoro::Task<int> listConfiguration(AutoEncryptionService& service, Invocation) {
    printData(std::string("Running: ") + (service.isRunning() ? "yes" : "no"));
    printData(std::string("Delete original: ") + (service.deleteOriginal() ? "on" : "off"));
    printData(std::string("Encrypt existing files: ") +
              (service.encryptExistingFiles() ? "on" : "off"));
    for (const QString& folder : service.folders()) {
        printData("Folder: " + escapedForListing(folder.toStdString()));
    }
    co_return 0;
}

// files[1] names the option and files[2] gives its value. An unknown name, or a value other than
// on or off, falls through to the usage line.
QCoro::Task<int> setOption(AutoEncryptionService& service, Invocation invocation) {
    const std::string& name = invocation.files[1];
    const std::optional<bool> value = onOff(invocation.files[2]);
    if (value && name == "delete-original") {
        QCoro::Task<void> set = service.setDeleteOriginal(*value);
        co_await std::move(set);
        co_return 0;
    }
    if (value && name == "encrypt-existing") {
        QCoro::Task<void> set = service.setEncryptExistingFiles(*value);
        co_await std::move(set);
        co_return 0;
    }
    co_return usage("cannot understand 'option' here");
}

// A false start is reported as nothing to watch, with status 1.
QCoro::Task<int> startWatching(AutoEncryptionService& service, Invocation) {
    QCoro::Task<bool> start = service.startWatching();
    if (co_await std::move(start)) {
        co_return 0;
    }
    printError("selvarin-cli watch: nothing to watch (add a folder with its key first)");
    co_return 1;
}

QCoro::Task<int> stopWatching(AutoEncryptionService& service, Invocation) {
    QCoro::Task<void> stop = service.stopWatching();
    co_await std::move(stop);
    co_return 0;
}

QCoro::Task<int> showLog(AutoEncryptionService& service, Invocation) {
    QCoro::Task<QStringList> read = service.listLogsOrThrow();
    // Each log line is escaped, so one entry stays one output line.
    for (const QString& line : co_await std::move(read)) {
        printData(escapedForListing(line.toStdString()));
    }
    co_return 0;
}

// The subcommands that only change or show the stored configuration, with their word counts.
struct Subcommand {
    const char* name;
    // The count includes the subcommand itself: "option delete-original on" is 3 words.
    std::size_t words;
    QCoro::Task<int> (*run)(AutoEncryptionService&, Invocation);
};

const Subcommand configurationCommands[] = {
    {"add", 2, &addFolder},    {"remove", 2, &removeFolder}, {"list", 1, &listConfiguration},
    {"option", 3, &setOption}, {"start", 1, &startWatching}, {"stop", 1, &stopWatching},
    {"log", 1, &showLog},
};

QCoro::Task<int> runWatchCommand(AutoEncryptionService& service, Invocation invocation) {
    const std::vector<std::string>& args = invocation.files;
    const std::string sub = args.empty() ? "" : args[0];
    // "run" must stand alone. With extra words it matches no table entry and ends in usage after
    // the configuration loads.
    if (sub == "run" && args.size() == 1) {
        QCoro::Task<int> watching = runWatching(service);
        co_return co_await std::move(watching);
    }

    // From here on, standard output carries only printData lines.
    sendConsoleLinesToStandardError();
    QCoro::Task<void> load = service.loadConfig(false);
    co_await std::move(load);
    // A configuration that cannot be read is never changed, and never listed as empty.
    if (const auto& problem = service.configProblem()) {
        printError("selvarin-cli watch: " + problem->toStdString());
        co_return 1;
    }
    // The first entry whose name and word count both match runs; "add" without a folder matches
    // nothing and gets usage.
    for (const Subcommand& command : configurationCommands) {
        if (sub == command.name && args.size() == command.words) {
            QCoro::Task<int> run = command.run(service, invocation);
            co_return co_await std::move(run);
        }
    }
    co_return usage(sub.empty() ? "no subcommand given" : "cannot understand '" + sub + "' here");
}

} // namespace

QCoro::Task<int> runWatch(AutoEncryptionService& service, Invocation invocation) {
    // Any std::exception from the load, the subcommand or the service becomes a single message and
    // status 1.
    try {
        QCoro::Task<int> command = runWatchCommand(service, std::move(invocation));
        co_return co_await std::move(command);
    } catch (const std::exception& error) {
        printError("selvarin-cli watch: " + engine::errorText(error));
        co_return 1;
    }
}

} // namespace selvarin::cli
