/*
 * Computes the WCAG 2 contrast ratio from each colour's relative luminance, after turning its sRGB
 * channels into linear light.
 */
#include "ui/look/Contrast.h"

#include <QColor>

#include <algorithm>
#include <cmath>

namespace selvarin::ui {

namespace {

double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double relativeLuminance(const QColor& color) {
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
           0.0722 * linear(color.blueF());
}

} // namespace

double contrastRatio(const QColor& first, const QColor& second) {
    const double a = relativeLuminance(first);
    const double b = relativeLuminance(second);
    // The lighter colour always goes on top, so argument order does not matter. For white (1) and
    // black (0): 1.05 / 0.05 = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

} // namespace selvarin::ui
