/*
 * Turns the arguments after the program name into an Invocation. The first argument names the
 * command or asks for general help, and each later argument is a file or an option. An option is
 * accepted only when the named command takes it. Every error is thrown as a UsageError carrying a
 * message for the user. File counts are checked only when no help was asked for, so "encrypt
 * --help" passes without a file. The usage texts describe the same commands and options that this
 * parser accepts.
 */
#include "CommandLine.h"

#include <charconv>
#include <map>

namespace selvarin::cli {

namespace {

// The lookup is exact, so "Encrypt" or an abbreviation like "enc" is an unknown command.
const std::map<std::string, Command> commandNames = {
    {"encrypt", Command::Encrypt}, {"decrypt", Command::Decrypt}, {"verify", Command::Verify},
    {"info", Command::Info},       {"hide", Command::Hide},       {"restore", Command::Restore},
    {"hidden", Command::Hidden},   {"watch", Command::Watch},     {"rekey", Command::Rekey},
};

// from_chars must consume the whole text. "4x" stops early and fails, as do an empty text and
// "+4", which from_chars does not read. A number too large for int gives an error code, and "0" or
// "65" fail the range check.
int parseJobs(const std::string& text) {
    int jobs = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
    if (error != std::errc() || end != text.data() + text.size() || jobs < 1 || jobs > 64) {
        throw UsageError{"--jobs needs a number from 1 to 64, not '" + text + "'"};
    }
    return jobs;
}

// These sets decide, in takeOption, whether an option counts as known for the command. An option
// outside its command's set is reported as unknown, not as misplaced.
bool takesPassword(Command command) {
    return command == Command::Encrypt || command == Command::Decrypt ||
           command == Command::Verify || command == Command::Watch || command == Command::Rekey;
}
bool takesJobs(Command command) {
    return command == Command::Encrypt || command == Command::Decrypt || command == Command::Rekey;
}
bool takesForce(Command command) {
    return command == Command::Encrypt || command == Command::Decrypt;
}

// An option (arguments[i], and its value after it when it takes one, i then moved past it) set on
// invocation; an option the command does not take is a usage error.
void takeOption(Invocation& invocation, const std::vector<std::string>& arguments, std::size_t& i) {
    const std::string& argument = arguments[i];
    // value() moves i onto the option's value, so the caller's loop skips it. An option given last
    // with no value throws.
    auto value = [&](const std::string& name) -> std::string {
        if (i + 1 >= arguments.size()) {
            throw UsageError{name + " needs a value"};
        }
        return arguments[++i];
    };
    // Every command accepts help.
    if (argument == "--help" || argument == "-h") {
        invocation.help = true;
    } else if (argument == "--password-file" && takesPassword(invocation.command)) {
        invocation.passwordFile = value(argument);
    } else if (argument.starts_with("--password-file=") && takesPassword(invocation.command)) {
        // 16 is the length of "--password-file=", so "--password-file=p.txt" gives "p.txt". A bare
        // "--password-file=" gives an empty path.
        invocation.passwordFile = argument.substr(16);
    } else if (argument == "--new-password-file" && invocation.command == Command::Rekey) {
        invocation.newPasswordFile = value(argument);
    } else if (argument.starts_with("--new-password-file=") &&
               invocation.command == Command::Rekey) {
        // 20 is the length of "--new-password-file=".
        invocation.newPasswordFile = argument.substr(20);
    } else if ((argument == "--force" || argument == "-f") && takesForce(invocation.command)) {
        invocation.force = true;
    } else if (argument == "--jobs" && takesJobs(invocation.command)) {
        // The next argument is taken as the value even when it starts with a dash, so "--jobs -3"
        // fails in parseJobs rather than as an option.
        invocation.jobs = parseJobs(value(argument));
    } else if (argument.starts_with("--jobs=") && takesJobs(invocation.command)) {
        // 7 is the length of "--jobs=".
        invocation.jobs = parseJobs(argument.substr(7));
    } else {
        // Known options that this command does not take also land here, so "info --force" reads as
        // an unknown option.
        throw UsageError{"unknown option '" + argument + "'"};
    }
}

// How many files the command takes: none for hidden, one for verify and info, any other number
// but none for the rest.
void checkFiles(const Invocation& invocation) {
    // hidden is the only command that must have no file.
    if (invocation.command == Command::Hidden) {
        if (!invocation.files.empty()) {
            throw UsageError{"hidden takes no file"};
        }
        return;
    }
    const bool single =
        invocation.command == Command::Verify || invocation.command == Command::Info;
    // Every other command needs at least one file. For watch, the subcommand words such as "list"
    // arrive as files and satisfy this check.
    if (invocation.files.empty()) {
        throw UsageError{"no file given"};
    }
    if (single && invocation.files.size() != 1) {
        throw UsageError{"exactly one file is expected"};
    }
}

} // namespace

Invocation parseCommandLine(const std::vector<std::string>& arguments) {
    Invocation invocation;
    // An empty argument list, meaning no command at all, is a usage error, not a request for help.
    if (arguments.empty()) {
        throw UsageError{"no command given"};
    }
    // General help is recognized only in the first position. Later, "help" is just a file name.
    if (arguments.front() == "--help" || arguments.front() == "-h" || arguments.front() == "help") {
        invocation.help = true;
        invocation.generalHelp = true;
        return invocation;
    }
    const auto found = commandNames.find(arguments.front());
    if (found == commandNames.end()) {
        throw UsageError{"unknown command '" + arguments.front() + "'"};
    }
    invocation.command = found->second;

    // After "--" every argument is a file, even one that starts with a dash.
    bool optionsEnded = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // An empty argument, a lone "-" and anything not starting with a dash are files. A "--"
        // seen after options ended is also kept as a file.
        if (optionsEnded || argument.empty() || argument[0] != '-' || argument == "-") {
            invocation.files.push_back(argument);
        } else if (argument == "--") {
            optionsEnded = true;
        } else {
            // takeOption may advance i past the option's value.
            takeOption(invocation, arguments, i);
        }
    }
    // With help requested the files are not counted, so "verify --help" needs no FILE.
    if (!invocation.help) {
        checkFiles(invocation);
    }
    return invocation;
}

// The general text shown for "help", for "--help" in first position, and as the fallback of the
// per-command text.
std::string usageText() {
    return "Usage: selvarin-cli COMMAND [OPTIONS] FILE...\n"
           "\n"
           "Commands:\n"
           "  encrypt [--password-file PATH] [--jobs N] [--force] FILE...\n"
           "                                                     write FILE.encrypted beside each "
           "FILE\n"
           "  decrypt [--password-file PATH] [--jobs N] [--force] FILE...\n"
           "                                                     write the plain file of each "
           "container\n"
           "  rekey [--password-file OLD] [--new-password-file NEW] FILE...\n"
           "                                                     rewrite containers in the "
           "current format\n"
           "  verify  [--password-file PATH] FILE                exit 0 when the password is "
           "right\n"
           "  info FILE                                          show the header of a container\n"
           "  hide FILE...                                       move files into private storage\n"
           "  restore PATH...                                    move hidden files back\n"
           "  hidden                                             list the hidden files\n"
           "  watch SUBCOMMAND ...                               folders encrypted as files "
           "appear\n"
           "\n"
           "The password comes from --password-file, else from the environment variable\n"
           "SELVARIN_PASSWORD, else it is asked on the terminal; it must be UTF-8 text.\n"
           "Nothing is ever deleted, and an existing file is replaced only with --force.\n"
           "Exit status: 0 success, 1 an operation failed, 2 usage error.\n"
           "'selvarin-cli COMMAND --help' describes one command; 'selvarin-cli --version' "
           "prints the version.";
}

// The shared option blocks are appended as takeOption accepts them. Encrypt and decrypt get all
// three, rekey gets password and jobs, and verify gets the password block only.
std::string usageText(Command command) {
    const std::string password =
        "  --password-file PATH  read the password from PATH (one trailing line ending is "
        "ignored);\n"
        "                        without it SELVARIN_PASSWORD is used, else the terminal asks\n";
    const std::string jobs = "  --jobs N              files processed at once (default 2)\n";
    const std::string force =
        "  --force, -f           replace an existing output file; without it such a file is\n"
        "                        left as it is and that file fails\n";
    switch (command) {
    case Command::Encrypt:
        return "Usage: selvarin-cli encrypt [--password-file PATH] [--jobs N] [--force] FILE...\n"
               "Encrypts each FILE into FILE.encrypted beside it; the original stays.\n"
               "On a terminal the password is asked twice.\n\n" +
               password + jobs + force;
    case Command::Decrypt:
        return "Usage: selvarin-cli decrypt [--password-file PATH] [--jobs N] [--force] FILE...\n"
               "Decrypts each container: NAME.encrypted becomes NAME, any other name gets\n"
               ".decrypted appended; the container stays. A container that is damaged or was\n"
               "changed (format version 2 or 3) gives no output at all.\n\n" +
               password + jobs + force;
    case Command::Rekey:
        return "Usage: selvarin-cli rekey [--password-file OLD] [--new-password-file NEW] "
               "[--jobs N] FILE...\n"
               "Rewrites each container, of any format version, as a version 3 container\n"
               "under the new password (which may be the old one), in place and atomically;\n"
               "no plain text is written to disk. The old password comes as for encrypt; the\n"
               "new one from --new-password-file, else SELVARIN_NEW_PASSWORD, else the "
               "terminal\n"
               "(asked twice).\n\n" +
               password + jobs;
    case Command::Verify:
        return "Usage: selvarin-cli verify [--password-file PATH] FILE\n"
               "Exits with 0 when the password opens the container FILE, 1 when it does not.\n\n" +
               password;
    case Command::Info:
        return "Usage: selvarin-cli info FILE\n"
               "Shows the header fields of the container FILE; no password is needed.\n";
    case Command::Hide:
        return "Usage: selvarin-cli hide FILE...\n"
               "Moves each FILE into the private storage folder, as the application does.\n";
    case Command::Restore:
        return "Usage: selvarin-cli restore PATH...\n"
               "Moves hidden files back to where they came from. PATH is a stored path, or the\n"
               "original path of a hidden file (its newest entry). A file that took the "
               "original's\n"
               "place is never replaced.\n";
    case Command::Watch:
        return "Usage: selvarin-cli watch SUBCOMMAND\n"
               "Files that appear in a watched folder (at any depth) are encrypted beside\n"
               "themselves under that folder's key; the configuration is the application's own.\n\n"
               "  watch add DIR [--password-file PATH]   watch DIR with a key (asked twice on a "
               "terminal)\n"
               "  watch remove DIR\n"
               "  watch list                             folders, running flag and options; never "
               "keys\n"
               "  watch option delete-original on|off\n"
               "  watch option encrypt-existing on|off\n"
               "  watch start | stop                     set the stored running flag\n"
               "  watch run                              watch in the foreground until SIGINT or "
               "SIGTERM\n"
               "  watch log                              the watcher's log, oldest first\n";
    case Command::Hidden:
        return "Usage: selvarin-cli hidden\n"
               "Lists the hidden files: original path, a tab, stored path, oldest first.\n"
               "Control characters in names are shown as \\xHH and a backslash as \\\\;\n"
               "restore accepts a name as it is shown here.\n";
    }
    // Reached only when the command matches none of the cases above; the general usage is returned
    // then.
    return usageText();
}

} // namespace selvarin::cli
