/*
 * On Windows the answer comes from probing the file's share mode, with the path passed as UTF-8.
 */
#include "FileActivity.h"

#include "WriteSharingProbeWindows.h"

namespace selvarin::platform {

bool isOpenForWriting(const QString& path) {
    return isOpenForWritingByShareMode(path.toStdString());
}

} // namespace selvarin::platform
