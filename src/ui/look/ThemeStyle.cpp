/*
 * Paints check boxes, radio buttons and focus rings in the theme's colours over the Fusion style.
 * ThemeStyle wraps Fusion, and drawPrimitive diverts just those primitives to the local helpers.
 * Every other element goes to Fusion unchanged. The helpers pick their colours from the option's
 * enabled and checked state and draw inside a box inset by one pixel. Push and tool buttons get no
 * focus rectangle here, because the style sheet colours their border instead.
 */
#include "ui/look/ThemeStyle.h"

#include "ui/look/Theme.h"

#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolButton>

namespace selvarin::ui {

namespace {

// Other states are ignored when choosing colours: a disabled indicator gets the disabled colours
// whatever its checked state.
bool enabled(const QStyleOption* option) {
    return (option->state & QStyle::State_Enabled) != 0;
}

// With the 1.5-pixel outline pen, half the stroke (0.75 pixels) falls outside the box. The
// one-pixel inset keeps all of it inside the rectangle.
QRectF indicatorBox(const QStyleOption* option) {
    // Pens are centred on the outline: keep the whole stroke inside the option's rectangle.
    return QRectF(option->rect).adjusted(1, 1, -1, -1);
}

// The fill is chosen in this order: disabled first, then checked or partly checked, then
// unchecked. For a 16-pixel indicator the box is 14 pixels wide, so the mark's pen is max(1.5,
// 14/7) = 2 pixels wide.
void drawCheckBox(const QStyleOption* option, QPainter* painter) {
    const bool on = (option->state & QStyle::State_On) != 0;
    const bool partly = (option->state & QStyle::State_NoChange) != 0;
    const QColor fill = !enabled(option) ? theme::disabledButtonBackground
                        : (on || partly) ? theme::buttonBackground
                                         : theme::fieldBackground;
    const QColor outline = enabled(option) ? theme::indicatorBorder : theme::disabledText;
    const QRectF box = indicatorBox(option);
    painter->setPen(QPen(outline, 1.5));
    painter->setBrush(fill);
    painter->drawRoundedRect(box, 2, 2);
    const QColor mark = enabled(option) ? theme::primaryText : theme::disabledText;
    QPen pen(mark, qMax(1.5, box.width() / 7));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter->setPen(pen);
    // Partly checked is tested first, so a state carrying both NoChange and On draws the dash, not
    // the tick.
    if (partly) {
        painter->drawLine(QPointF(box.left() + box.width() * 0.25, box.center().y()),
                          QPointF(box.right() - box.width() * 0.25, box.center().y()));
    } else if (on) {
        // The tick's points are fractions of the box, so it scales with the indicator. It runs
        // from the left middle, down to the lower centre, then up to the upper right.
        QPainterPath tick;
        tick.moveTo(box.left() + box.width() * 0.22, box.top() + box.height() * 0.52);
        tick.lineTo(box.left() + box.width() * 0.42, box.top() + box.height() * 0.72);
        tick.lineTo(box.left() + box.width() * 0.78, box.top() + box.height() * 0.3);
        // The brush is cleared so the open tick path is not filled with the box's colour.
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(tick);
    }
}

// For a 14-pixel box the dot's radius is 14 × 0.27 ≈ 3.8 pixels. The dot is drawn without a pen so
// it has no outline.
void drawRadioButton(const QStyleOption* option, QPainter* painter) {
    const bool on = (option->state & QStyle::State_On) != 0;
    const QRectF box = indicatorBox(option);
    painter->setPen(QPen(enabled(option) ? theme::indicatorBorder : theme::disabledText, 1.5));
    painter->setBrush(enabled(option) ? theme::fieldBackground : theme::disabledButtonBackground);
    painter->drawEllipse(box);
    if (on) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(enabled(option) ? theme::accentLine : theme::disabledText);
        const qreal radius = box.width() * 0.27;
        painter->drawEllipse(box.center(), radius, radius);
    }
}

// The one-pixel inset keeps the 2-pixel ring fully inside the option's rectangle.
void drawFocusRing(const QStyleOption* option, QPainter* painter) {
    painter->setPen(QPen(theme::focusRing, 2));
    painter->setBrush(Qt::NoBrush);
    painter->drawRoundedRect(QRectF(option->rect).adjusted(1, 1, -1, -1), 3, 3);
}

} // namespace

// QProxyStyle takes ownership of the Fusion style passed to it.
ThemeStyle::ThemeStyle()
    : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

// A focus rectangle on any widget other than a push or tool button becomes the theme's ring. On
// those two button types it reaches the PE_FrameFocusRect case below and draws nothing. Item-view
// check marks share the check-box painter.
void ThemeStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option,
                               QPainter* painter, const QWidget* widget) const {
    // Push and tool buttons show focus by the colour of their border (the style sheet's).
    if (element == PE_FrameFocusRect && qobject_cast<const QPushButton*>(widget) == nullptr &&
        qobject_cast<const QToolButton*>(widget) == nullptr) {
        // The painter is saved and restored so antialiasing, pen and brush do not leak into the
        // caller's later drawing.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        drawFocusRing(option, painter);
        painter->restore();
        return;
    }
    switch (element) {
    case PE_IndicatorCheckBox:
    case PE_IndicatorItemViewItemCheck:
    case PE_IndicatorRadioButton:
        break;
    case PE_FrameFocusRect:
        return;
    default:
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (element == PE_IndicatorRadioButton) {
        drawRadioButton(option, painter);
    } else {
        drawCheckBox(option, painter);
    }
    painter->restore();
}

} // namespace selvarin::ui
