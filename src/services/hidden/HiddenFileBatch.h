#pragma once

#include "services/hidden/HiddenFilesService.h"

#include <functional>
#include <vector>

namespace selvarin::services {

class HiddenFilesRegistry;

// Many files hidden or restored at once, on the calling thread; see HiddenFilesService::hideFiles
// and showFiles. report gets the number of files finished so far, after each.
class HiddenFileBatch final {
public:
    HiddenFileBatch() = delete;

    static std::vector<HiddenFileOutcome> hide(HiddenFilesRegistry& registry,
                                               const QStringList& originalPaths,
                                               const std::function<void(double)>& report,
                                               const HiddenFilesService::StopQuery& isStopped);
    static std::vector<HiddenFileOutcome> show(HiddenFilesRegistry& registry,
                                               const QStringList& storedPaths,
                                               const std::function<void(double)>& report,
                                               const HiddenFilesService::StopQuery& isStopped);
};

} // namespace selvarin::services
