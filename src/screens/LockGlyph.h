#pragma once

#include <QColor>
#include <QPixmap>

namespace selvarin::screens {

// A padlock drawn in one colour, closed or open.
[[nodiscard]] QPixmap lockGlyph(int size, const QColor& color, bool open = false);

} // namespace selvarin::screens
