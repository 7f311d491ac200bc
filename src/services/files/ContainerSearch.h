#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace selvarin::services {

// Finds containers by name under a folder. Blocking: run it on a worker.
class ContainerSearch final {
public:
    struct Reports {
        // Called after every 100 entries (files and folders) with the entries seen so far and
        // the containers found so far.
        std::function<void(int entries, int found)> everyHundred;
        // Called with the error text of each folder that cannot be listed; the walk goes on.
        std::function<void(const QString& error)> folderFailed;
    };

    ContainerSearch() = delete;

    // Every file at any depth below folder, links followed, whose path ends in ".encrypted" in
    // any letter case, in listing order (names sorted within each folder, depth first). A folder
    // reached twice through links is listed once, so link cycles end.
    [[nodiscard]] static QStringList find(const QString& folder, const Reports& reports = {});
};

} // namespace selvarin::services
