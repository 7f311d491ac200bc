#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <exception>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace selvarin::records {
class PreferencesStore;
}

namespace selvarin::services {

class WorkerPools;

// Stored path -> original path, in the order the files were hidden.
using HiddenFilesMap = std::vector<std::pair<QString, QString>>;

// What became of one file of a batch: done, or the error that stopped it.
struct HiddenFileOutcome {
    QString path; // as it was given: the original to hide, the stored file to restore
    std::exception_ptr failure;

    [[nodiscard]] bool done() const noexcept { return !failure; }
    // The failure as the console shows it; empty when done.
    [[nodiscard]] std::string failureText() const;
};

// Hides files by moving them, under a name made from a digest of their path, into the private
// storage folder, and restores them; the registry that maps them back is a sealed record in the
// preferences. Every change of the registry is one read-modify-write of what is stored at that
// moment, under the preferences lock that all processes share, on the records worker; a
// registry that cannot be read is never written over. The service keeps no copy of it.
class HiddenFilesService final {
public:
    using ProgressCallback = std::function<void(double)>;

    HiddenFilesService(records::PreferencesStore& store, WorkerPools& pools);
    HiddenFilesService(const HiddenFilesService&) = delete;
    HiddenFilesService& operator=(const HiddenFilesService&) = delete;

    QCoro::Task<void> hideFile(QString originalPath, ProgressCallback onProgress = {});
    QCoro::Task<void> showFile(QString storedPath, ProgressCallback onProgress = {});

    // Many files at once, one outcome per file in the given order; the batch as a whole never
    // fails. Hiding writes every entry in one registry change and moves the files under that
    // change's lock, then takes back the entries of the moves that failed in one more change;
    // restoring reads the registry once, moves the files back and drops their entries in one
    // change. onFilesDone gets the number of files finished so far, after each. Once
    // isStopped (asked on the worker, so it must be safe to call from there) answers true, no
    // further file is moved: each left fails with "Operation cancelled by user".
    using BatchProgress = std::function<void(qsizetype filesDone)>;
    using StopQuery = std::function<bool()>;
    QCoro::Task<std::vector<HiddenFileOutcome>>
    hideFiles(QStringList originalPaths, BatchProgress onFilesDone = {}, StopQuery isStopped = {});
    QCoro::Task<std::vector<HiddenFileOutcome>>
    showFiles(QStringList storedPaths, BatchProgress onFilesDone = {}, StopQuery isStopped = {});
    // Empty when nothing is stored or the registry cannot be read; never fails.
    QCoro::Task<HiddenFilesMap> getHiddenFiles();
    // The same for listings that must tell an empty registry from one that cannot be read:
    // fails with an error naming the preferences file when the registry is damaged.
    QCoro::Task<HiddenFilesMap> listHiddenFilesOrThrow();
    QCoro::Task<bool> isFileHidden(QString originalPath);
    QCoro::Task<void> removeFromHiddenFiles(QString storedPath);

    // "{sha256 hex of the path}_{milliseconds}.hidden"
    [[nodiscard]] static QString storedNameFor(const QString& originalPath, qint64 msSinceEpoch);
    // The private store hidden files are moved into.
    [[nodiscard]] static QString storageFolder();
    // True when the storage folder holds anything: files that only the registry leads back to.
    [[nodiscard]] static bool storageHoldsFiles();

private:
    void hideFileNow(const QString& originalPath, const std::function<void(double)>& report);
    void showFileNow(const QString& storedPath, const std::function<void(double)>& report);
    // Fails when the registry cannot be read.
    [[nodiscard]] HiddenFilesMap readHiddenFiles() const;
    void removeEntry(const QString& storedPath);

    records::PreferencesStore& m_store;
    WorkerPools& m_pools;
};

} // namespace selvarin::services
