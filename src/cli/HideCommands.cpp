#include "HideCommands.h"

#include "ListingText.h"

#include "engine/base/Console.h"
#include "engine/base/EngineError.h"
#include "services/hidden/HiddenFilesService.h"

#include <QFileInfo>

namespace selvarin::cli {

using services::HiddenFilesService;

namespace {

// The registry holds absolute paths; a relative argument means the file in the current folder.
QString absolute(const std::string& path) {
    return QFileInfo(QString::fromStdString(path)).absoluteFilePath();
}

// A stored path as it is, or the newest entry whose original is path.
std::optional<QString> storedPathFor(const services::HiddenFilesMap& registry,
                                     const QString& path) {
    for (const auto& [stored, original] : registry) {
        if (stored == path) {
            return stored;
        }
    }
    for (auto entry = registry.rbegin(); entry != registry.rend(); ++entry) {
        if (entry->second == path) {
            return entry->first;
        }
    }
    return std::nullopt;
}

// Prints each file that failed under the name it was given as; true when any did.
bool printFailures(const std::vector<services::HiddenFileOutcome>& outcomes,
                   const std::vector<std::string>& given) {
    bool failed = false;
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        if (!outcomes[i].done()) {
            failed = true;
            printError(escapedForListing(given[i]) + ": " + outcomes[i].failureText());
        }
    }
    return failed;
}

} // namespace

QCoro::Task<int> runHide(HiddenFilesService& service, Invocation invocation) {
    bool failed = false;
    // Names are checked first; the rest go to the service as one batch, which changes the
    // registry once for all of them.
    QStringList paths;
    std::vector<std::string> given;
    for (const std::string& file : invocation.files) {
        // The registry keeps names as JSON text, which cannot hold arbitrary bytes.
        if (!isValidUtf8(file)) {
            failed = true;
            printError(escapedForListing(file) + ": " +
                       "The file name is not valid UTF-8 text, which the hidden files registry "
                       "cannot record");
            continue;
        }
        paths.append(absolute(file));
        given.push_back(file);
    }
    if (!paths.isEmpty()) {
        QCoro::Task<std::vector<services::HiddenFileOutcome>> hide = service.hideFiles(paths);
        const std::vector<services::HiddenFileOutcome> outcomes = co_await std::move(hide);
        failed = printFailures(outcomes, given) || failed;
    }
    co_return failed ? 1 : 0;
}

QCoro::Task<int> runRestore(HiddenFilesService& service, Invocation invocation) {
    services::HiddenFilesMap registry;
    try {
        QCoro::Task<services::HiddenFilesMap> read = service.listHiddenFilesOrThrow();
        registry = co_await std::move(read);
    } catch (const std::exception& error) {
        for (const std::string& path : invocation.files) {
            printError(escapedForListing(path) + ": " + engine::errorText(error));
        }
        co_return 1;
    }
    bool failed = false;
    QStringList storedPaths;
    std::vector<std::string> given;
    for (const std::string& path : invocation.files) {
        // A name as `hidden` shows it, or as typed when that is what the registry holds.
        std::optional<QString> stored = storedPathFor(registry, absolute(path));
        if (!stored) {
            stored = storedPathFor(registry, absolute(unescapedFromListing(path)));
        }
        if (!stored) {
            failed = true;
            printError(escapedForListing(path) + ": Not a hidden file");
            continue;
        }
        storedPaths.append(*stored);
        given.push_back(path);
    }
    if (!storedPaths.isEmpty()) {
        QCoro::Task<std::vector<services::HiddenFileOutcome>> show = service.showFiles(storedPaths);
        const std::vector<services::HiddenFileOutcome> outcomes = co_await std::move(show);
        failed = printFailures(outcomes, given) || failed;
    }
    co_return failed ? 1 : 0;
}

QCoro::Task<int> runHidden(HiddenFilesService& service) {
    services::HiddenFilesMap registry;
    try {
        QCoro::Task<services::HiddenFilesMap> read = service.listHiddenFilesOrThrow();
        registry = co_await std::move(read);
    } catch (const std::exception& error) {
        printError("selvarin-cli hidden: " + engine::errorText(error));
        co_return 1;
    }
    for (const auto& [stored, original] : registry) {
        printData(escapedForListing(original.toStdString()) + "\t" +
                  escapedForListing(stored.toStdString()));
    }
    co_return 0;
}

} // namespace selvarin::cli
