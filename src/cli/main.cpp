#include "CommandLine.h"
#include "Commands.h"
#include "Console.h"
#include "PasswordSource.h"

#include <string>
#include <vector>

using namespace selvarin::cli;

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
            return runFileJobs(invocation);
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
