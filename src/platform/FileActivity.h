#pragma once

#include <QString>

namespace selvarin::platform {

// Whether some process still has the file open for writing. Unknown (false) where the system
// cannot tell.
[[nodiscard]] bool isOpenForWriting(const QString& path);

} // namespace selvarin::platform
