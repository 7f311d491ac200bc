#pragma once

#include <QString>

class QLineEdit;

namespace selvarin::ui {

// A single-line field for a password or key: what is typed shows as "•".
[[nodiscard]] QLineEdit* makeMaskedField(const QString& objectName);

} // namespace selvarin::ui
