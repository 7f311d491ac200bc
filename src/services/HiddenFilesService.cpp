/*
 * Carries out the file moves and registry updates behind the public coroutines, each of which
 * hands one blocking job to the records worker through runOnWorker and forwards its progress
 * reports. The registry is read through registryRecord and changed through changeRegistry, which
 * converts between the stored JSON object and HiddenFilesMap on every call. Hiding stores the
 * entry first and moves the file inside that same write, while showing moves the file back first
 * and then drops the entry, so the two paths order their steps in opposite ways.
 */
#include "HiddenFilesService.h"

#include "ConsoleName.h"
#include "WorkerCall.h"
#include "WorkerPools.h"

#include "engine/Console.h"
#include "engine/Crypto.h"
#include "engine/EngineError.h"
#include "engine/SafeFile.h"
#include "records/AppPaths.h"
#include "records/PreferenceKeys.h"
#include "records/PreferencesRecord.h"
#include "records/PreferencesStore.h"
#include "records/PrivateModes.h"
#include "records/RecordPassphrases.h"
#include "records/SealedRecord.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

namespace selvarin::services {

using engine::GeneralError;
using records::Json;
using records::SealedRecord;

namespace {

// Runs step; on failure writes "{context}: {error}" to the console and passes the error on.
template <typename Step> auto logged(const char* context, Step&& step) {
    // The step's value is returned unchanged; only std::exception is written to the console, and
    // the bare throw passes on the same exception object with its type intact.
    try {
        return step();
    } catch (const std::exception& error) {
        printLine(std::string(context) + ": " + engine::errorText(error));
        throw;
    }
}

// A single value that is not text fails the whole registry rather than being skipped, so a damaged
// registry is reported as an error instead of being quietly cut down and later written back
// smaller.
HiddenFilesMap toMap(const Json& record) {
    if (!record.is_object()) {
        throw GeneralError("Hidden files registry is not a JSON object");
    }
    HiddenFilesMap registry;
    for (const auto& [stored, original] : record.items()) {
        if (!original.is_string()) {
            throw GeneralError("Hidden files registry entry is not text");
        }
        registry.emplace_back(QString::fromStdString(stored),
                              QString::fromStdString(original.get<std::string>()));
    }
    return registry;
}

// QFileInfo follows links, so a link to a file counts as a file, and a link that points nowhere
// does not exist.
bool isFile(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

// A new handle is built on every call; the lambda lets stored text in the unsealed base64 form
// still be parsed.
records::PreferencesRecord registryRecord(records::PreferencesStore& store) {
    // The earlier form kept the registry unsealed.
    return records::PreferencesRecord(
        store, records::keys::hiddenFilesConfig, std::string(records::passphrases::hiddenFiles),
        "hidden files registry",
        [](const QString& text) { return SealedRecord::parseUnsealedBase64(text); });
}

// Duplicate stored paths collapse into one key, and the later pair overwrites the earlier one.
Json toRecord(const HiddenFilesMap& registry) {
    Json record = Json::object();
    for (const auto& [stored, original] : registry) {
        record[stored.toStdString()] = original.toStdString();
    }
    return record;
}

// Applies change to the registry as stored now and stores the result; then afterWrite, still
// under the preferences lock.
void changeRegistry(records::PreferencesStore& store,
                    const std::function<void(HiddenFilesMap&)>& change,
                    const std::function<void()>& afterWrite = {}) {
    // When nothing is stored, the change starts from an empty registry; a stored registry that
    // toMap rejects throws before change runs, so nothing is written over it. The result is
    // written back even when change left it as it was.
    registryRecord(store).change(
        [&](const std::optional<Json>& stored) -> std::optional<Json> {
            HiddenFilesMap registry = stored ? toMap(*stored) : HiddenFilesMap{};
            change(registry);
            return toRecord(registry);
        },
        afterWrite);
}

// A folder that already exists is only narrowed, while a newly created one gets owner-only
// permissions; mkpath also creates any missing parent folders.
void ensureStorageFolder() {
    const QString folder = records::AppPaths::storageFolder();
    if (QFileInfo(folder).isDir()) {
        records::PrivateModes::narrow(folder);
        return;
    }
    if (!QDir().mkpath(folder)) {
        throw engine::FileSystemError("Cannot create the storage folder", folder.toStdString());
    }
    // Only the owner may look inside.
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

HiddenFilesService::HiddenFilesService(records::PreferencesStore& store, WorkerPools& pools)
    : m_store(store)
    , m_pools(pools) {}

// Hidden and system entries are included so that dot files count too; a storage folder that does
// not exist yields no entries and so false.
bool HiddenFilesService::storageHoldsFiles() {
    QDirIterator entries(records::AppPaths::storageFolder(),
                         QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    return entries.hasNext();
}

// The SHA-256 of the path's UTF-8 bytes is 32 bytes, which toHex turns into 64 lowercase hex
// characters, so a name looks like 64 hex digits, then "_1234.hidden" for msSinceEpoch 1234. The
// same path hidden again in a later millisecond gets a different name.
QString HiddenFilesService::storedNameFor(const QString& originalPath, qint64 msSinceEpoch) {
    const QByteArray utf8 = originalPath.toUtf8();
    const auto digest =
        engine::crypto::sha256({reinterpret_cast<const std::uint8_t*>(utf8.constData()),
                                static_cast<std::size_t>(utf8.size())});
    const QByteArray hex =
        QByteArray(reinterpret_cast<const char*>(digest.data()), digest.size()).toHex();
    return QString::fromLatin1(hex) + QLatin1Char('_') + QString::number(msSinceEpoch) +
           QStringLiteral(".hidden");
}

// The path is taken by value and captured by value, so the worker's copy stays valid after the
// caller's string is gone.
QCoro::Task<void> HiddenFilesService::hideFile(QString originalPath, ProgressCallback onProgress) {
    QCoro::Task<void> run = runOnWorker<void>(
        m_pools.records(),
        [this, originalPath](const ProgressReport& report) { hideFileNow(originalPath, report); },
        std::move(onProgress));
    co_await std::move(run);
}

QCoro::Task<void> HiddenFilesService::showFile(QString storedPath, ProgressCallback onProgress) {
    QCoro::Task<void> run = runOnWorker<void>(
        m_pools.records(),
        [this, storedPath](const ProgressReport& report) { showFileNow(storedPath, report); },
        std::move(onProgress));
    co_await std::move(run);
}

// Any std::exception from reading, including a damaged registry, is logged and turned into an
// empty result.
QCoro::Task<HiddenFilesMap> HiddenFilesService::getHiddenFiles() {
    QCoro::Task<HiddenFilesMap> run =
        runOnWorker<HiddenFilesMap>(m_pools.records(), [this](const ProgressReport&) {
            try {
                return readHiddenFiles();
            } catch (const std::exception& error) {
                printLine("Error getting hidden files: " + engine::errorText(error));
                return HiddenFilesMap{};
            }
        });
    co_return co_await std::move(run);
}

QCoro::Task<HiddenFilesMap> HiddenFilesService::listHiddenFiles() {
    QCoro::Task<HiddenFilesMap> run = runOnWorker<HiddenFilesMap>(
        m_pools.records(), [this](const ProgressReport&) { return readHiddenFiles(); });
    co_return co_await std::move(run);
}

// Paths are compared as exact text, so another spelling of the same file, such as a relative path,
// reports false.
QCoro::Task<bool> HiddenFilesService::isFileHidden(QString originalPath) {
    QCoro::Task<bool> run =
        runOnWorker<bool>(m_pools.records(), [this, originalPath](const ProgressReport&) {
            try {
                const HiddenFilesMap registry = readHiddenFiles();
                return std::any_of(registry.begin(), registry.end(),
                                   [&](const auto& entry) { return entry.second == originalPath; });
            } catch (const std::exception& error) {
                printLine("Error checking if file is hidden: " + engine::errorText(error));
                return false;
            }
        });
    co_return co_await std::move(run);
}

// Only the registry entry is dropped; the stored file is left in the storage folder.
QCoro::Task<void> HiddenFilesService::removeFromHiddenFiles(QString storedPath) {
    QCoro::Task<void> run = runOnWorker<void>(
        m_pools.records(), [this, storedPath](const ProgressReport&) { removeEntry(storedPath); });
    co_await std::move(run);
}

void HiddenFilesService::hideFileNow(const QString& originalPath,
                                     const std::function<void(double)>& report) {
    logged("Error hiding file", [&] {
        if (!isFile(originalPath)) {
            throw GeneralError("File does not exist");
        }
        // Progress runs from 0.1 to 1.0 in fixed steps, and 0.9 and 1.0 are sent one after the
        // other once the move is done.
        report(0.1);
        ensureStorageFolder();
        report(0.3);
        const QString storedPath = records::AppPaths::storageFolder() + QLatin1Char('/') +
                                   storedNameFor(originalPath, QDateTime::currentMSecsSinceEpoch());
        report(0.5);
        // The entry is written before the move: a crash between the two then leaves the file in
        // place with an entry that points nowhere, never a stored file that no entry leads back
        // to.
        // The move happens under the same lock, so that a reset in another process never
        // sees the entry without its file.
        bool entryWritten = false;
        // entryWritten is set only inside afterWrite, so false means the registry write itself
        // failed and there is no entry to undo, while true means the move failed after the entry
        // was stored.
        try {
            addToHiddenFiles(storedPath, originalPath, [&] {
                entryWritten = true;
                engine::moveFile(originalPath.toStdString(), storedPath.toStdString());
            });
        } catch (...) {
            if (entryWritten) {
                removeEntry(storedPath);
            }
            throw;
        }
        report(0.9);
        report(1.0);
        printLine("File hidden successfully: " + consoleName(originalPath));
    });
}

void HiddenFilesService::showFileNow(const QString& storedPath,
                                     const std::function<void(double)>& report) {
    // Every failure below, including the missing-file and missing-entry cases, is logged once more
    // by logged with its context before being passed on.
    logged("Error showing file", [&] {
        printLine("HiddenFilesService.showFile called for: " + storedPath.toStdString());
        report(0.1);
        if (!isFile(storedPath)) {
            printLine("Secure file does not exist at path: " + storedPath.toStdString());
            throw GeneralError("Secure file does not exist");
        }
        report(0.3);
        // The registry is read without holding the lock through the move, so this lookup and the
        // removal below are separate registry operations.
        const HiddenFilesMap registry = readHiddenFiles();
        const auto entry = std::find_if(registry.begin(), registry.end(),
                                        [&](const auto& e) { return e.first == storedPath; });
        if (entry == registry.end()) {
            throw GeneralError("Original file path not found in mapping");
        }
        const QString originalPath = entry->second;
        report(0.5);
        // absolutePath gives the original file's parent folder, which is created again if it has
        // since been removed.
        const QString folder = QFileInfo(originalPath).absolutePath();
        if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
            throw engine::FileSystemError("Cannot create folder", folder.toStdString());
        }
        report(0.7);
        // Restoring must never destroy a file that took the original's place meanwhile.
        if (QFileInfo::exists(originalPath) || QFileInfo(originalPath).isSymLink()) {
            throw GeneralError("A file already exists at the original location");
        }
        engine::moveFile(storedPath.toStdString(), originalPath.toStdString());
        report(0.9);
        // The file is already back in place here, so if this removal fails, the entry remains and
        // points to a stored path that no longer exists.
        removeEntry(storedPath);
        report(1.0);
        printLine("File successfully restored to: " + originalPath.toStdString());
    });
}

// Nothing stored gives an empty registry, while a stored one that cannot be parsed throws from
// toMap.
HiddenFilesMap HiddenFilesService::readHiddenFiles() const {
    const std::optional<Json> record = registryRecord(m_store).read();
    return record ? toMap(*record) : HiddenFilesMap{};
}

void HiddenFilesService::addToHiddenFiles(const QString& storedPath, const QString& originalPath,
                                          const std::function<void()>& afterWrite) {
    bool written = false;
    // An existing entry with the same stored path has its original path replaced instead of a
    // second pair being added.
    try {
        changeRegistry(
            m_store,
            [&](HiddenFilesMap& registry) {
                const auto entry =
                    std::find_if(registry.begin(), registry.end(),
                                 [&](const auto& e) { return e.first == storedPath; });
                if (entry != registry.end()) {
                    entry->second = originalPath;
                } else {
                    registry.emplace_back(storedPath, originalPath);
                }
            },
            [&] {
                written = true;
                if (afterWrite) {
                    afterWrite();
                }
            });
    } catch (const std::exception& error) {
        // Only failures that happen before the entry is stored are logged here; errors thrown by
        // afterWrite, such as a failed move, pass on unlogged and are left to the caller.
        if (!written) {
            printLine("Error adding to hidden files: " + engine::errorText(error));
        }
        throw;
    }
}

// Every entry with this stored path is removed; when there is none, the registry is still written
// back unchanged.
void HiddenFilesService::removeEntry(const QString& storedPath) {
    logged("Error removing from hidden files", [&] {
        changeRegistry(m_store, [&](HiddenFilesMap& registry) {
            std::erase_if(registry, [&](const auto& e) { return e.first == storedPath; });
        });
    });
}

} // namespace selvarin::services
