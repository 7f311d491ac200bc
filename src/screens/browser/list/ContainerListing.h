#pragma once

#include "screens/browser/list/FileStatusLine.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

namespace selvarin::services {
class AppServices;
}

namespace selvarin::screens {

// The containers the encrypted files browser lists and what it says about each. The folder walks
// and file checks run on the services' screen worker.
namespace containerListing {

// The containers made in this process that are still on disk, then those found in the watched
// folders, each once and none that is hidden. Throws when the registry or the configuration
// cannot be read.
[[nodiscard]] QCoro::Task<QStringList> listed(services::AppServices& services);

// Every container under folder, reporting its progress and failures to the console. Blocking:
// run it on a worker.
[[nodiscard]] QStringList foundUnder(const QString& folder);

// The status of each path, in order, from one read of the hidden-files registry. A registry or
// a check that fails reads "not hidden", "not missing".
[[nodiscard]] QCoro::Task<QList<FileStatusLine::Status>> statuses(services::AppServices& services,
                                                                  QStringList paths);

} // namespace containerListing

} // namespace selvarin::screens
