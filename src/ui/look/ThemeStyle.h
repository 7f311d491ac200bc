#pragma once

#include <QProxyStyle>

namespace selvarin::ui {

// Fusion with check boxes, radio buttons and focus rings drawn in the theme's colours: Fusion
// derives their outlines from the window colour, which leaves them almost invisible on a dark
// background.
class ThemeStyle final : public QProxyStyle {
public:
    ThemeStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
};

} // namespace selvarin::ui
