#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace selvarin::records {
class PreferencesStore;
}

namespace selvarin::services {

class WorkerPools;

// Stored path -> original path, in the order the files were hidden.
using HiddenFilesMap = std::vector<std::pair<QString, QString>>;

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
    // Empty when nothing is stored or the registry cannot be read; never fails.
    QCoro::Task<HiddenFilesMap> getHiddenFiles();
    // The same for listings that must tell an empty registry from one that cannot be read:
    // fails with an error naming the preferences file when the registry is damaged.
    QCoro::Task<HiddenFilesMap> listHiddenFiles();
    QCoro::Task<bool> isFileHidden(QString originalPath);
    QCoro::Task<void> removeFromHiddenFiles(QString storedPath);

    // "{sha256 hex of the path}_{milliseconds}.hidden"
    [[nodiscard]] static QString storedNameFor(const QString& originalPath, qint64 msSinceEpoch);
    // True when the storage folder holds anything: files that only the registry leads back to.
    [[nodiscard]] static bool storageHoldsFiles();

private:
    void hideFileNow(const QString& originalPath, const std::function<void(double)>& report);
    void showFileNow(const QString& storedPath, const std::function<void(double)>& report);
    // Fails when the registry cannot be read.
    [[nodiscard]] HiddenFilesMap readHiddenFiles() const;
    // afterWrite runs once the entry is stored, under the same preferences lock.
    void addToHiddenFiles(const QString& storedPath, const QString& originalPath,
                          const std::function<void()>& afterWrite = {});
    void removeEntry(const QString& storedPath);

    records::PreferencesStore& m_store;
    WorkerPools& m_pools;
};

} // namespace selvarin::services
