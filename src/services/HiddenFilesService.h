#pragma once

#include <QCoroTask>
#include <QString>
#include <QThreadPool>

#include <functional>
#include <utility>
#include <vector>

namespace selvarin::services {

// Stored path -> original path, in the order the files were hidden.
using HiddenFilesMap = std::vector<std::pair<QString, QString>>;

// Hides files by moving them, under a name made from a digest of their path, into the private
// storage folder, and restores them; the registry that maps them back is a sealed record in the
// preferences. One instance per process; its operations run one after another on a worker of
// their own, in the order they were called, so changes of the registry never overlap.
class HiddenFilesService final {
public:
    using ProgressCallback = std::function<void(double)>;

    static HiddenFilesService& instance();

    QCoro::Task<void> hideFile(QString originalPath, ProgressCallback onProgress = {});
    QCoro::Task<void> showFile(QString storedPath, ProgressCallback onProgress = {});
    // Empty when nothing is stored or the registry cannot be read; never fails.
    QCoro::Task<HiddenFilesMap> getHiddenFiles();
    QCoro::Task<bool> isFileHidden(QString originalPath);
    QCoro::Task<void> removeFromHiddenFiles(QString storedPath);

    // "{sha256 hex of the path}_{milliseconds}.hidden"
    [[nodiscard]] static QString storedNameFor(const QString& originalPath, qint64 msSinceEpoch);

private:
    HiddenFilesService();

    void hideFileNow(const QString& originalPath, const std::function<void(double)>& report);
    void showFileNow(const QString& storedPath, const std::function<void(double)>& report);
    [[nodiscard]] static HiddenFilesMap readHiddenFiles();
    static void addToHiddenFiles(const QString& storedPath, const QString& originalPath);
    static void removeEntry(const QString& storedPath);
    static void saveHiddenFiles(const HiddenFilesMap& registry);

    QThreadPool m_worker;
};

} // namespace selvarin::services
