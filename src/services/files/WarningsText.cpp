/*
 * Joins at most `most` warning messages with newlines, in the order the validation holds them.
 */
#include "services/files/WarningsText.h"

#include <QStringList>

namespace selvarin::services {

QString warningsText(const engine::ValidationResult& validation, int most) {
    QStringList messages;
    for (const auto& issue : validation.warnings) {
        // Checked before appending, so a most of zero gives an empty string. A negative most never
        // equals the size, so every warning is taken.
        if (messages.size() == most) {
            break;
        }
        messages << QString::fromStdString(issue.message);
    }
    return messages.join('\n');
}

} // namespace selvarin::services
