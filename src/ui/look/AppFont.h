#pragma once

#include <QString>

namespace selvarin::ui {

// The one family every text of the program is drawn in, from Debian's fonts-dejavu-core: what
// the screens show, and which characters they can show, then does not depend on the fonts a
// machine happens to have.
inline constexpr const char* appFontFamily = "DejaVu Sans";

// Loads the family's regular and bold faces and makes it the application's font. Returns an
// empty text on success, otherwise what is missing, for the user.
[[nodiscard]] QString pinApplicationFont();

} // namespace selvarin::ui
