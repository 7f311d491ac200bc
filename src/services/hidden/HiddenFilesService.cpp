#include "services/hidden/HiddenFilesService.h"

#include "services/ConsoleName.h"
#include "services/WorkerCall.h"
#include "services/WorkerPools.h"

#include "engine/base/Console.h"
#include "engine/base/EngineError.h"
#include "engine/crypto/Crypto.h"
#include "engine/files/SafeFile.h"
#include "records/AppPaths.h"
#include "records/OwnerOnlyModes.h"
#include "records/PreferenceKeys.h"
#include "records/PreferencesRecord.h"
#include "records/PreferencesStore.h"
#include "records/RecordPassphrases.h"
#include "records/SealedRecord.h"

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace selvarin::services {

using engine::GeneralError;
using records::Json;
using records::SealedRecord;

namespace {

// Runs step; on failure writes "{context}: {error}" to the console and passes the error on.
template <typename Step> auto logged(const char* context, Step&& step) {
    try {
        return step();
    } catch (const std::exception& error) {
        printLine(std::string(context) + ": " + engine::errorText(error));
        throw;
    }
}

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

bool isFile(const QString& path) {
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

records::PreferencesRecord registryRecord(records::PreferencesStore& store) {
    // The earlier form kept the registry unsealed.
    return records::PreferencesRecord(
        store, records::keys::hiddenFilesConfig, std::string(records::passphrases::hiddenFiles),
        "hidden files registry",
        [](const QString& text) { return SealedRecord::parseUnsealedBase64(text); });
}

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
    registryRecord(store).change(
        [&](const std::optional<Json>& stored) -> std::optional<Json> {
            HiddenFilesMap registry = stored ? toMap(*stored) : HiddenFilesMap{};
            change(registry);
            return toRecord(registry);
        },
        afterWrite);
}

void ensureStorageFolder() {
    const QString folder = records::AppPaths::storageFolder();
    if (QFileInfo(folder).isDir()) {
        records::OwnerOnlyModes::narrow(folder);
        return;
    }
    if (!QDir().mkpath(folder)) {
        throw engine::FileSystemError("Cannot create the storage folder", folder.toStdString());
    }
    // Only the owner may look inside.
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// One file of a hiding batch: where it goes, and where it was.
struct Move {
    QString storedPath;
    QString originalPath;
};

void removeEntries(records::PreferencesStore& store, const QSet<QString>& storedPaths) {
    logged("Error removing from hidden files", [&] {
        changeRegistry(store, [&](HiddenFilesMap& registry) {
            std::erase_if(registry, [&](const auto& e) { return storedPaths.contains(e.first); });
        });
    });
}

// The entries are written before the moves: a crash between the two then leaves a file in place
// with an entry that points nowhere, never a stored file that no entry leads back to. The moves
// happen under the same lock, so that a reset in another process never sees an entry without
// its file. The entries of moves that failed are then taken back in one more change. Gives each
// move's failure, in order; afterEach runs after every move.
std::vector<std::exception_ptr> placeInStorage(records::PreferencesStore& store,
                                               const std::vector<Move>& moves,
                                               const std::function<void()>& afterEach,
                                               const std::function<bool()>& isStopped = {}) {
    std::vector<std::exception_ptr> failures(moves.size());
    bool written = false;
    try {
        changeRegistry(
            store,
            [&](HiddenFilesMap& registry) {
                for (const Move& move : moves) {
                    const auto entry =
                        std::find_if(registry.begin(), registry.end(),
                                     [&](const auto& e) { return e.first == move.storedPath; });
                    if (entry != registry.end()) {
                        entry->second = move.originalPath;
                    } else {
                        registry.emplace_back(move.storedPath, move.originalPath);
                    }
                }
            },
            [&] {
                written = true;
                for (std::size_t i = 0; i < moves.size(); ++i) {
                    try {
                        if (isStopped && isStopped()) {
                            throw GeneralError("Operation cancelled by user");
                        }
                        engine::moveFile(moves[i].originalPath.toStdString(),
                                         moves[i].storedPath.toStdString());
                    } catch (...) {
                        failures[i] = std::current_exception();
                    }
                    if (afterEach) {
                        afterEach();
                    }
                }
            });
    } catch (const std::exception& error) {
        printLine("Error adding to hidden files: " + engine::errorText(error));
        // Once written, the moves ran: their own outcomes stand, and so do their entries.
        if (!written) {
            std::fill(failures.begin(), failures.end(), std::current_exception());
            return failures;
        }
    }
    QSet<QString> failed;
    for (std::size_t i = 0; i < moves.size(); ++i) {
        if (failures[i]) {
            failed.insert(moves[i].storedPath);
        }
    }
    if (!failed.isEmpty()) {
        try {
            removeEntries(store, failed);
        } catch (const std::exception&) {
            // Logged; the entries point nowhere, which listing and restoring already handle.
        }
    }
    return failures;
}

// Moves a stored file back to where its entry says, never over a file that took the original's
// place meanwhile; the entry stays. report as showFile's steps.
QString moveBack(const QString& storedPath, const std::function<QString()>& originalOf,
                 const std::function<void(double)>& report) {
    if (!isFile(storedPath)) {
        printLine("Secure file does not exist at path: " + storedPath.toStdString());
        throw GeneralError("Secure file does not exist");
    }
    report(0.3);
    const QString originalPath = originalOf();
    report(0.5);
    const QString folder = QFileInfo(originalPath).absolutePath();
    if (!QFileInfo(folder).isDir() && !QDir().mkpath(folder)) {
        throw engine::FileSystemError("Cannot create folder", folder.toStdString());
    }
    report(0.7);
    if (QFileInfo::exists(originalPath) || QFileInfo(originalPath).isSymLink()) {
        throw GeneralError("A file already exists at the original location");
    }
    engine::moveFile(storedPath.toStdString(), originalPath.toStdString());
    return originalPath;
}

QString originalIn(const HiddenFilesMap& registry, const QString& storedPath) {
    const auto entry = std::find_if(registry.begin(), registry.end(),
                                    [&](const auto& e) { return e.first == storedPath; });
    if (entry == registry.end()) {
        throw GeneralError("Original file path not found in mapping");
    }
    return entry->second;
}

// The batch's progress travels as a number; the caller sees it as a count of files.
ProgressReport countOf(HiddenFilesService::BatchProgress onFilesDone) {
    if (!onFilesDone) {
        return {};
    }
    return [onFilesDone = std::move(onFilesDone)](double filesDone) {
        onFilesDone(static_cast<qsizetype>(filesDone));
    };
}

std::string textOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return engine::errorText(error);
    } catch (...) {
        return "Unknown error";
    }
}

} // namespace

std::string HiddenFileOutcome::failureText() const {
    return failure ? textOf(failure) : std::string();
}

HiddenFilesService::HiddenFilesService(records::PreferencesStore& store, WorkerPools& pools)
    : m_store(store)
    , m_pools(pools) {}

bool HiddenFilesService::storageHoldsFiles() {
    QDirIterator entries(records::AppPaths::storageFolder(),
                         QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    return entries.hasNext();
}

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

QCoro::Task<HiddenFilesMap> HiddenFilesService::listHiddenFilesOrThrow() {
    QCoro::Task<HiddenFilesMap> run = runOnWorker<HiddenFilesMap>(
        m_pools.records(), [this](const ProgressReport&) { return readHiddenFiles(); });
    co_return co_await std::move(run);
}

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
        report(0.1);
        ensureStorageFolder();
        report(0.3);
        const QString storedPath = records::AppPaths::storageFolder() + QLatin1Char('/') +
                                   storedNameFor(originalPath, QDateTime::currentMSecsSinceEpoch());
        report(0.5);
        if (const std::exception_ptr failure =
                placeInStorage(m_store, {Move{storedPath, originalPath}}, {}).front()) {
            std::rethrow_exception(failure);
        }
        report(0.9);
        report(1.0);
        printLine("File hidden successfully: " + consoleName(originalPath));
    });
}

void HiddenFilesService::showFileNow(const QString& storedPath,
                                     const std::function<void(double)>& report) {
    logged("Error showing file", [&] {
        printLine("HiddenFilesService.showFile called for: " + storedPath.toStdString());
        report(0.1);
        const QString originalPath = moveBack(
            storedPath, [&] { return originalIn(readHiddenFiles(), storedPath); }, report);
        report(0.9);
        removeEntry(storedPath);
        report(1.0);
        printLine("File successfully restored to: " + originalPath.toStdString());
    });
}

HiddenFilesMap HiddenFilesService::readHiddenFiles() const {
    const std::optional<Json> record = registryRecord(m_store).read();
    return record ? toMap(*record) : HiddenFilesMap{};
}

void HiddenFilesService::removeEntry(const QString& storedPath) {
    removeEntries(m_store, {storedPath});
}

QCoro::Task<std::vector<HiddenFileOutcome>> HiddenFilesService::hideFiles(QStringList originalPaths,
                                                                          BatchProgress onFilesDone,
                                                                          StopQuery isStopped) {
    QCoro::Task<std::vector<HiddenFileOutcome>> run = runOnWorker<std::vector<HiddenFileOutcome>>(
        m_pools.records(),
        [this, originalPaths, isStopped](const ProgressReport& report) {
            return hideFilesNow(originalPaths, report, isStopped);
        },
        countOf(std::move(onFilesDone)));
    co_return co_await std::move(run);
}

QCoro::Task<std::vector<HiddenFileOutcome>> HiddenFilesService::showFiles(QStringList storedPaths,
                                                                          BatchProgress onFilesDone,
                                                                          StopQuery isStopped) {
    QCoro::Task<std::vector<HiddenFileOutcome>> run = runOnWorker<std::vector<HiddenFileOutcome>>(
        m_pools.records(),
        [this, storedPaths, isStopped](const ProgressReport& report) {
            return showFilesNow(storedPaths, report, isStopped);
        },
        countOf(std::move(onFilesDone)));
    co_return co_await std::move(run);
}

std::vector<HiddenFileOutcome>
HiddenFilesService::hideFilesNow(const QStringList& originalPaths,
                                 const std::function<void(double)>& report,
                                 const StopQuery& isStopped) {
    std::vector<HiddenFileOutcome> outcomes;
    outcomes.reserve(static_cast<std::size_t>(originalPaths.size()));
    qsizetype done = 0;
    const auto finishOne = [&](std::size_t index, std::exception_ptr failure) {
        outcomes[index].failure = failure;
        if (failure) {
            printLine("Error hiding file: " + textOf(failure));
        } else {
            printLine("File hidden successfully: " + consoleName(outcomes[index].path));
        }
    };
    std::exception_ptr storageFailure;
    try {
        ensureStorageFolder();
    } catch (...) {
        storageFailure = std::current_exception();
    }
    const QString folder = records::AppPaths::storageFolder() + QLatin1Char('/');
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    std::vector<Move> moves;
    std::vector<std::size_t> movedIndex;
    QSet<QString> planned;
    for (const QString& path : originalPaths) {
        outcomes.push_back(HiddenFileOutcome{path, {}});
        const std::size_t index = outcomes.size() - 1;
        // A path given twice is moved once; the second finds nothing left to hide.
        if (!isFile(path) || planned.contains(path)) {
            finishOne(index, std::make_exception_ptr(GeneralError("File does not exist")));
            report(static_cast<double>(++done));
        } else if (storageFailure) {
            finishOne(index, storageFailure);
            report(static_cast<double>(++done));
        } else {
            planned.insert(path);
            moves.push_back(Move{folder + storedNameFor(path, now), path});
            movedIndex.push_back(index);
        }
    }
    if (moves.empty()) {
        return outcomes;
    }
    const std::vector<std::exception_ptr> failures = placeInStorage(
        m_store, moves, [&] { report(static_cast<double>(++done)); }, isStopped);
    for (std::size_t i = 0; i < moves.size(); ++i) {
        finishOne(movedIndex[i], failures[i]);
    }
    return outcomes;
}

std::vector<HiddenFileOutcome>
HiddenFilesService::showFilesNow(const QStringList& storedPaths,
                                 const std::function<void(double)>& report,
                                 const StopQuery& isStopped) {
    std::vector<HiddenFileOutcome> outcomes;
    HiddenFilesMap registry;
    std::exception_ptr readFailure;
    try {
        registry = readHiddenFiles();
    } catch (...) {
        readFailure = std::current_exception();
    }
    const auto originalOf = [&](const QString& storedPath) {
        if (readFailure) {
            std::rethrow_exception(readFailure);
        }
        return originalIn(registry, storedPath);
    };
    QSet<QString> restored;
    std::vector<std::size_t> restoredIndex;
    qsizetype done = 0;
    for (const QString& storedPath : storedPaths) {
        outcomes.push_back(HiddenFileOutcome{storedPath, {}});
        try {
            if (isStopped && isStopped()) {
                throw GeneralError("Operation cancelled by user");
            }
            const QString originalPath = moveBack(
                storedPath, [&] { return originalOf(storedPath); }, [](double) {});
            restored.insert(storedPath);
            restoredIndex.push_back(outcomes.size() - 1);
            printLine("File successfully restored to: " + originalPath.toStdString());
        } catch (...) {
            outcomes.back().failure = std::current_exception();
            printLine("Error showing file: " + textOf(outcomes.back().failure));
        }
        report(static_cast<double>(++done));
    }
    if (!restored.isEmpty()) {
        try {
            removeEntries(m_store, restored);
        } catch (...) {
            // As for one file: the file is back, but the step that completes its restore failed.
            for (const std::size_t index : restoredIndex) {
                outcomes[index].failure = std::current_exception();
            }
        }
    }
    return outcomes;
}

QString HiddenFilesService::storageFolder() {
    return records::AppPaths::storageFolder();
}

} // namespace selvarin::services
