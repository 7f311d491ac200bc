#pragma once

#include "engine/files/FileSystemValidator.h"

#include <QString>

namespace selvarin::services {

// The first `most` warnings of a check of picked files, one a line, as the flows show them.
[[nodiscard]] QString warningsText(const engine::ValidationResult& validation, int most);

} // namespace selvarin::services
