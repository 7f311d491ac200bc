#pragma once

class QColor;

namespace selvarin::ui {

// WCAG 2 contrast ratio of two opaque colours: 1 (same luminance) to 21 (black on white).
[[nodiscard]] double contrastRatio(const QColor& first, const QColor& second);

} // namespace selvarin::ui
