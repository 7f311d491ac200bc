/*
 * Exposes hiding and restoring as coroutines: each public call wraps its work in a lambda, sends
 * it with runOnWorker to the records pool and awaits the result, while the real work runs
 * synchronously there. Single files go through hideFileNow and showFileNow, which walk fixed
 * progress steps and log failures through logged; batches hand a fresh HiddenFilesRegistry to
 * HiddenFileBatch. No registry state is kept between calls: each one builds its own
 * HiddenFilesRegistry over m_store, so every read sees what is stored at that moment.
 */
#include "services/hidden/HiddenFilesService.h"

#include "services/ConsoleName.h"
#include "services/WorkerCall.h"
#include "services/WorkerPools.h"
#include "services/hidden/HiddenFileBatch.h"
#include "services/hidden/HiddenFilesRegistry.h"
#include "services/hidden/HiddenStorage.h"

#include "engine/base/Console.h"
#include "engine/base/EngineError.h"
#include "engine/crypto/Crypto.h"
#include "records/AppPaths.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>

namespace selvarin::services {

using engine::GeneralError;

namespace {

// Runs step; on failure writes "{context}: {error}" to the console and passes the error on.
template <typename Step> auto logged(const char* context, Step&& step) {
    // Returns step's own result, so it wraps both void and value-returning steps; the bare throw
    // passes on the original exception with its type intact.
    try {
        return step();
    } catch (const std::exception& error) {
        printLine(std::string(context) + ": " + engine::errorText(error));
        throw;
    }
}

// The batch's progress travels as a number; the caller sees it as a count of files.
ProgressReport countOf(HiddenFilesService::BatchProgress onFilesDone) {
    // An empty callback gives an empty report, so the worker gets no progress function at all
    // rather than one that does nothing.
    if (!onFilesDone) {
        return {};
    }
    return [onFilesDone = std::move(onFilesDone)](double filesDone) {
        // The cast truncates, so a report of 3.0 reaches the caller as 3 files done.
        onFilesDone(static_cast<qsizetype>(filesDone));
    };
}

} // namespace

HiddenFilesService::HiddenFilesService(records::PreferencesStore& store, WorkerPools& pools)
    : m_store(store)
    , m_pools(pools) {}

bool HiddenFilesService::storageHoldsFiles() {
    // The Hidden and System flags make dotfiles and system entries count too; iteration is not
    // recursive, so a single empty subfolder is enough to count as content.
    QDirIterator entries(records::AppPaths::storageFolder(),
                         QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    return entries.hasNext();
}

QString HiddenFilesService::storedNameFor(const QString& originalPath, qint64 msSinceEpoch) {
    // The digest is taken over the path's UTF-8 bytes, and toHex gives 64 lower-case hex digits;
    // with msSinceEpoch 1234 the name is those digits followed by _1234.hidden, so the same path
    // hidden in the same millisecond gets the same name.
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
    // The lambda copies the path so the worker holds its own QString; progress reaches onProgress
    // through runOnWorker.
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
            // Any read failure is logged and turned into an empty list, so callers cannot tell a
            // damaged registry from an empty one; listHiddenFilesOrThrow is the variant that lets
            // the error through.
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
                // Matches the original path exactly, by QString equality, so a path spelled
                // differently counts as not hidden.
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
        if (!HiddenStorage::isFile(originalPath)) {
            throw GeneralError("File does not exist");
        }
        report(0.1);
        HiddenStorage::ensureFolder();
        report(0.3);
        // The name comes from the current time, so hiding the same path at two different moments
        // gives two stored files.
        const QString storedPath = records::AppPaths::storageFolder() + QLatin1Char('/') +
                                   storedNameFor(originalPath, QDateTime::currentMSecsSinceEpoch());
        report(0.5);
        HiddenFilesRegistry registry(m_store);
        // A one-move batch with no per-move callback; its single failure, if any, is rethrown so
        // that logged reports it and the awaiting caller sees it.
        if (const std::exception_ptr failure =
                HiddenStorage::place(registry, {{storedPath, originalPath}}, {}).front()) {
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
        // The registry is read inside originalOf, which moveBack calls only after checking that
        // the stored file exists, so a missing stored file fails without reading the registry.
        const QString originalPath = HiddenStorage::moveBack(
            storedPath,
            [&] { return HiddenFilesRegistry::originalIn(readHiddenFiles(), storedPath); }, report);
        report(0.9);
        // The entry is dropped only after the file is back; if this change fails, the file stays
        // restored, its entry remains and the error propagates.
        removeEntry(storedPath);
        report(1.0);
        printLine("File successfully restored to: " + originalPath.toStdString());
    });
}

HiddenFilesMap HiddenFilesService::readHiddenFiles() const {
    return HiddenFilesRegistry(m_store).read();
}

void HiddenFilesService::removeEntry(const QString& storedPath) {
    HiddenFilesRegistry(m_store).removeEntries({storedPath});
}

QCoro::Task<std::vector<HiddenFileOutcome>> HiddenFilesService::hideFiles(QStringList originalPaths,
                                                                          BatchProgress onFilesDone,
                                                                          StopQuery isStopped) {
    QCoro::Task<std::vector<HiddenFileOutcome>> run = runOnWorker<std::vector<HiddenFileOutcome>>(
        m_pools.records(),
        [this, originalPaths, isStopped](const ProgressReport& report) {
            HiddenFilesRegistry registry(m_store);
            return HiddenFileBatch::hide(registry, originalPaths, report, isStopped);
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
            HiddenFilesRegistry registry(m_store);
            return HiddenFileBatch::show(registry, storedPaths, report, isStopped);
        },
        countOf(std::move(onFilesDone)));
    co_return co_await std::move(run);
}

QString HiddenFilesService::storageFolder() {
    return records::AppPaths::storageFolder();
}

} // namespace selvarin::services
