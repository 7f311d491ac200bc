/*
 * Paints a padlock onto a transparent square pixmap, with every coordinate a fraction of the size.
 */
#include "LockGlyph.h"

#include <QPainter>

namespace selvarin::screens {

QPixmap lockGlyph(int size, const QColor& color, bool open) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    // The stroke is a twelfth of the size but at least 1.5: a size of 24 gives 2, and 12 gives
    // 1.5.
    QPen pen(color, qMax(1.5, s / 12.0));
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The shackle; an open lock lifts it clear of the body on one side.
    const QRectF shackle(s * 0.3, s * 0.1 - (open ? s * 0.08 : 0.0), s * 0.4, s * 0.45);
    // Angles are in sixteenths of a degree, so this draws the upper half of the shackle's ellipse.
    painter.drawArc(shackle, 0, 180 * 16);
    // An open lock's left leg stops 0.12 of the size above the body's top edge at 0.45, which
    // leaves a visible gap.
    painter.drawLine(QPointF(shackle.left(), shackle.center().y()),
                     QPointF(shackle.left(), s * 0.45 - (open ? s * 0.12 : 0.0)));
    painter.drawLine(QPointF(shackle.right(), shackle.center().y()),
                     QPointF(shackle.right(), s * 0.45));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(QRectF(s * 0.2, s * 0.45, s * 0.6, s * 0.45), s * 0.06, s * 0.06);
    return pixmap;
}

} // namespace selvarin::screens
