/*
 * Entry point of the command-line program: it protects process memory, answers a lone version
 * flag, parses the arguments into an Invocation and dispatches on its command. Encrypt, decrypt,
 * rekey, verify and info run directly without an event loop. Hide, restore, hidden and watch run
 * as coroutines inside a Qt event loop, with the application services built over the preferences
 * store. Usage errors and unavailable passwords end with status 2, and help ends with 0.
 */
#include "CommandLine.h"
#include "Commands.h"
#include "HideCommands.h"
#include "PasswordSource.h"
#include "WatchCommands.h"

#include "ProgramIdentity.h"
#include "engine/base/Console.h"
#include "engine/process/ProcessProtection.h"
#include "records/AppPaths.h"
#include "records/OwnerOnlyModes.h"
#include "records/PreferencesStore.h"
#include "services/AppServices.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <functional>
#include <string>
#include <vector>

using namespace selvarin::cli;
using selvarin::printError;
using selvarin::printLine;

namespace {

using ServicesCommand = std::function<QCoro::Task<int>(selvarin::services::AppServices&)>;

// Awaits the command, then ends the event loop with its status, which becomes the value exec
// returns in runWithServices.
QCoro::Task<void> runThenQuit(ServicesCommand command, selvarin::services::AppServices& services) {
    QCoro::Task<int> running = command(services);
    const int status = co_await std::move(running);
    // Queued, so that a command that ended before the loop started still ends the loop.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [status] { QCoreApplication::exit(status); },
        Qt::QueuedConnection);
}

// The commands that change the program's records run with its services and an event loop.
int runWithServices(int argc, char** argv, ServicesCommand command) {
    QCoreApplication app(argc, argv);
    selvarin::records::PreferencesStore store;
    // Corrects the modes of the preferences file and the storage folder before the services are
    // built over the store.
    selvarin::records::OwnerOnlyModes::correct(store.fileName(),
                                               selvarin::records::AppPaths::storageFolder());
    selvarin::services::AppServices services(store);
    // Named so the task lives until exec returns; the command may already have finished here,
    // which the queued exit in runThenQuit covers.
    QCoro::Task<void> run = runThenQuit(std::move(command), services);
    return QCoreApplication::exec();
}

int run(int argc, char** argv, const Invocation& invocation) {
    switch (invocation.command) {
    case Command::Encrypt:
    case Command::Decrypt: {
        std::string password = obtainPassword(
            PasswordRequest{invocation.passwordFile, invocation.command == Command::Encrypt});
        const int status = runFileJobs(invocation, password);
        wipePassword(password);
        return status;
    }
    case Command::Rekey: {
        std::string oldPassword = obtainPassword(PasswordRequest{invocation.passwordFile, false});
        std::string newPassword;
        // If the new password cannot be obtained, the old one is wiped before the exception
        // travels on to main.
        try {
            newPassword = obtainPassword(PasswordRequest{
                invocation.newPasswordFile, true, "SELVARIN_NEW_PASSWORD", "New password: "});
        } catch (...) {
            wipePassword(oldPassword);
            throw;
        }
        const int status = runRekey(invocation, oldPassword, newPassword);
        wipePassword(oldPassword);
        wipePassword(newPassword);
        return status;
    }
    case Command::Verify:
        return runVerify(invocation);
    case Command::Info:
        return runInfo(invocation);
    case Command::Hide:
        return runWithServices(argc, argv, [&](auto& services) {
            return runHide(services.hiddenFiles(), invocation);
        });
    case Command::Restore:
        return runWithServices(argc, argv, [&](auto& services) {
            return runRestore(services.hiddenFiles(), invocation);
        });
    case Command::Hidden:
        // Moves printLine output to standard error for this command, so standard output carries
        // only what printData writes.
        selvarin::sendConsoleLinesToStandardError();
        return runWithServices(argc, argv,
                               [](auto& services) { return runHidden(services.hiddenFiles()); });
    case Command::Watch:
        // Called before the event loop and the services start, as the signals must be blocked
        // before any thread exists.
        blockStopSignals();
        return runWithServices(argc, argv, [&](auto& services) {
            return runWatch(services.autoEncryption(), invocation);
        });
    }
    // Reached only for a command value outside the cases above; it gives the same status as a
    // usage error.
    return 2;
}

} // namespace

int main(int argc, char** argv) {
    selvarin::engine::protectProcessMemory();
    // The program name is dropped, so "--version" or "-V" counts only when it is the sole
    // argument.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 1 && (arguments[0] == "--version" || arguments[0] == "-V")) {
        printLine("selvarin-cli " + std::string(selvarin::programVersion));
        return 0;
    }
    Invocation invocation;
    try {
        invocation = parseCommandLine(arguments);
    } catch (const UsageError& error) {
        printError("selvarin-cli: " + error.message);
        printError(usageText());
        return 2;
    }
    if (invocation.help) {
        printLine(invocation.generalHelp ? usageText() : usageText(invocation.command));
        return 0;
    }
    // Only PasswordUnavailable is turned into status 2 here; any other exception leaves main.
    try {
        return run(argc, argv, invocation);
    } catch (const PasswordUnavailable& error) {
        printError("selvarin-cli: " + error.message);
        return 2;
    }
}
