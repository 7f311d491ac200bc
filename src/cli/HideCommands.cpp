#include "HideCommands.h"

#include "ListingText.h"

#include "engine/Console.h"
#include "engine/EngineError.h"
#include "services/HiddenFilesService.h"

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

} // namespace

QCoro::Task<int> runHide(HiddenFilesService& service, Invocation invocation) {
    bool failed = false;
    for (const std::string& file : invocation.files) {
        try {
            // The registry keeps names as JSON text, which cannot hold arbitrary bytes.
            if (!isValidUtf8(file)) {
                throw engine::GeneralError("The file name is not valid UTF-8 text, which the "
                                           "hidden files registry cannot record");
            }
            QCoro::Task<void> hide = service.hideFile(absolute(file));
            co_await std::move(hide);
        } catch (const std::exception& error) {
            failed = true;
            printError(escapedForListing(file) + ": " + engine::errorText(error));
        }
    }
    co_return failed ? 1 : 0;
}

QCoro::Task<int> runRestore(HiddenFilesService& service, Invocation invocation) {
    bool failed = false;
    for (const std::string& path : invocation.files) {
        try {
            QCoro::Task<services::HiddenFilesMap> read = service.listHiddenFiles();
            const services::HiddenFilesMap registry = co_await std::move(read);
            // A name as `hidden` shows it, or as typed when that is what the registry holds.
            std::optional<QString> stored = storedPathFor(registry, absolute(path));
            if (!stored) {
                stored = storedPathFor(registry, absolute(unescapedFromListing(path)));
            }
            if (!stored) {
                throw engine::GeneralError("Not a hidden file");
            }
            QCoro::Task<void> show = service.showFile(*stored);
            co_await std::move(show);
        } catch (const std::exception& error) {
            failed = true;
            printError(escapedForListing(path) + ": " + engine::errorText(error));
        }
    }
    co_return failed ? 1 : 0;
}

QCoro::Task<int> runHidden(HiddenFilesService& service) {
    services::HiddenFilesMap registry;
    try {
        QCoro::Task<services::HiddenFilesMap> read = service.listHiddenFiles();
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
