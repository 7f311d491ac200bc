#include "CommandLine.h"
#include "Commands.h"
#include "engine/Console.h"
#include "PasswordSource.h"

#include <QCoreApplication>
#include <QCoroTask>

#include <string>
#include <vector>

using namespace selvarin::cli;
using selvarin::printError;
using selvarin::printLine;

namespace {

QCoro::Task<void> runThenQuit(Invocation invocation, std::string password) {
    QCoro::Task<int> jobs = runFileJobs(std::move(invocation), std::move(password));
    const int status = co_await std::move(jobs);
    // Queued, so that a batch that ended before the loop started still ends the loop.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [status] { QCoreApplication::exit(status); },
        Qt::QueuedConnection);
}

int runWithEventLoop(int argc, char** argv, const Invocation& invocation) {
    std::string password = obtainPassword(
        PasswordRequest{invocation.passwordFile, invocation.command == Command::Encrypt});
    QCoreApplication app(argc, argv);
    QCoro::Task<void> run = runThenQuit(invocation, std::move(password));
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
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
    try {
        switch (invocation.command) {
        case Command::Encrypt:
        case Command::Decrypt:
            return runWithEventLoop(argc, argv, invocation);
        case Command::Verify:
            return runVerify(invocation);
        case Command::Info:
            return runInfo(invocation);
        }
    } catch (const PasswordUnavailable& error) {
        printError("selvarin-cli: " + error.message);
        return 2;
    }
    return 2;
}
