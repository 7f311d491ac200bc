#pragma once

#include <QString>

namespace selvarin::screens {

// "{n} B" below 1 KB, otherwise KB, MB or GB with one decimal.
[[nodiscard]] QString formatFileSize(qint64 bytes);

} // namespace selvarin::screens
