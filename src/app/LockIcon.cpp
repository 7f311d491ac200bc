/*
 * Paints a padlock with QPainter on transparent square pixmaps and gathers one pixmap for each
 * listed size into a single QIcon. Every coordinate sits on a 22-unit grid scaled by the pixmap's
 * side, so each size is the same drawing.
 */
#include "LockIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace selvarin::app {

namespace {

QPixmap drawLock(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // At size 22 one unit is one pixel. At 44 every coordinate and pen width doubles.
    const qreal unit = size / 22.0;
    // Shackle.
    QPen shackle(QColor(33, 150, 243), 2.4 * unit);
    shackle.setCapStyle(Qt::RoundCap);
    painter.setPen(shackle);
    painter.setBrush(Qt::NoBrush);
    // Qt angles count sixteenths of a degree. A span of 180 * 16 from 0 sweeps the upper half of
    // the ellipse, which is the arch of the shackle.
    painter.drawArc(QRectF(6 * unit, 2 * unit, 10 * unit, 12 * unit), 0, 180 * 16);
    painter.drawLine(QPointF(6 * unit, 8 * unit), QPointF(6 * unit, 10 * unit));
    painter.drawLine(QPointF(16 * unit, 8 * unit), QPointF(16 * unit, 10 * unit));
    // Body with a keyhole.
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(13, 71, 161));
    painter.drawRoundedRect(QRectF(3 * unit, 10 * unit, 16 * unit, 11 * unit), 2 * unit, 2 * unit);
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(11 * unit, 14.5 * unit), 1.6 * unit, 1.6 * unit);
    painter.drawRect(QRectF(10.3 * unit, 15 * unit, 1.4 * unit, 3.5 * unit));
    return pixmap;
}

} // namespace

QIcon lockIcon() {
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        icon.addPixmap(drawLock(size));
    }
    return icon;
}

} // namespace selvarin::app
