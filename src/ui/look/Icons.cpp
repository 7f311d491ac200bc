/*
 * Paints the screen icons and the application's lock into transparent, antialiased pixmaps.
 * drawScreenIcon scales a 24 x 24 grid to the requested size and sets a round pen of width 2 in
 * the given colour with no fill. It then calls the helper for the chosen ScreenIcon, and
 * screenIconName gives each icon a fixed text name. lockIcon draws the lock at eight sizes into
 * one QIcon so Qt can pick the closest size for each use.
 */
#include "ui/look/Icons.h"

#include "ui/look/Theme.h"

#include <QPainter>
#include <QPainterPath>

namespace selvarin::ui {

namespace {

// Every icon is drawn on a 24 x 24 grid scaled to the requested size.
void drawPadlock(QPainter& p, bool open) {
    // The body spans x 5 to 19 and y 11 to 21. The shackle starts at its top edge, y 11.
    p.drawRoundedRect(QRectF(5, 11, 14, 10), 2, 2);
    QPainterPath shackle;
    shackle.moveTo(8, 11);
    shackle.lineTo(8, 7);
    // Starting at 180 degrees and sweeping -180 runs clockwise over the top of a circle centred at
    // (12, 7), from (8, 7) to (16, 7).
    shackle.arcTo(QRectF(8, 3, 8, 8), 180, -180);
    // An open lock's shackle stops short of the body.
    shackle.lineTo(16, open ? 8 : 11);
    p.drawPath(shackle);
    // With a round-capped pen of width 2, this point shows as a dot, the keyhole.
    p.drawPoint(QPointF(12, 16));
}

void drawEye(QPainter& p) {
    QPainterPath outline;
    outline.moveTo(2, 12);
    // Two quadratic curves with control points above and below the centre line form an almond from
    // (2, 12) to (22, 12).
    outline.quadTo(12, 2, 22, 12);
    outline.quadTo(12, 22, 2, 12);
    p.drawPath(outline);
    p.drawEllipse(QPointF(12, 12), 3, 3);
}

void drawBin(QPainter& p, bool cross) {
    p.drawLine(QPointF(4, 6), QPointF(20, 6));
    p.drawLine(QPointF(9, 6), QPointF(10, 3));
    p.drawLine(QPointF(10, 3), QPointF(14, 3));
    p.drawLine(QPointF(14, 3), QPointF(15, 6));
    p.drawRoundedRect(QRectF(6, 6, 12, 15), 1.5, 1.5);
    // The crossed bin stands for deleteForever, the plain bin with two vertical strokes for bin.
    if (cross) {
        p.drawLine(QPointF(9.5, 10.5), QPointF(14.5, 16.5));
        p.drawLine(QPointF(14.5, 10.5), QPointF(9.5, 16.5));
    } else {
        p.drawLine(QPointF(10, 10), QPointF(10, 17));
        p.drawLine(QPointF(14, 10), QPointF(14, 17));
    }
}

void drawInformation(QPainter& p) {
    p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
    p.drawLine(QPointF(12, 11), QPointF(12, 17));
    p.drawPoint(QPointF(12, 7.5));
}

void drawHistory(QPainter& p) {
    QPainterPath arc;
    // The arc starts at 200 degrees and sweeps 330 clockwise, ending at 230 and leaving a
    // 30-degree gap at the lower left. The start on a radius of 9 around (12, 12) is about (3.6,
    // 15.1), where the arrowhead lines meet.
    arc.arcMoveTo(QRectF(3, 3, 18, 18), 200);
    arc.arcTo(QRectF(3, 3, 18, 18), 200, -330);
    p.drawPath(arc);
    p.drawLine(QPointF(3.6, 15.1), QPointF(2, 11));
    p.drawLine(QPointF(3.6, 15.1), QPointF(7, 12.5));
    p.drawLine(QPointF(12, 7), QPointF(12, 12));
    p.drawLine(QPointF(12, 12), QPointF(15.5, 14));
}

void drawPerson(QPainter& p) {
    p.drawEllipse(QPointF(12, 8), 4, 4);
    QPainterPath body;
    body.moveTo(4, 21);
    body.cubicTo(4, 13, 20, 13, 20, 21);
    p.drawPath(body);
}

void drawWarning(QPainter& p) {
    QPainterPath triangle;
    triangle.moveTo(12, 3);
    triangle.lineTo(22, 20.5);
    triangle.lineTo(2, 20.5);
    triangle.closeSubpath();
    p.drawPath(triangle);
    p.drawLine(QPointF(12, 9), QPointF(12, 14));
    p.drawPoint(QPointF(12, 17.5));
}

void drawTimer(QPainter& p) {
    // The dial sits lower than the other circles (centre y 13.5) to leave room for the button and
    // the small stroke above it.
    p.drawEllipse(QPointF(12, 13.5), 8, 8);
    p.drawLine(QPointF(10, 2.5), QPointF(14, 2.5));
    p.drawLine(QPointF(12, 2.5), QPointF(12, 5.5));
    p.drawLine(QPointF(18.5, 6), QPointF(20, 7.5));
    p.drawLine(QPointF(12, 13.5), QPointF(12, 9));
    p.drawLine(QPointF(12, 13.5), QPointF(15, 15.5));
}

// The application's own lock, in its colours: tray, logo and launcher icon.
QPixmap drawLock(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The lock uses a 22-unit grid rather than 24. Size 22 gives one pixel per unit; size 256
    // gives about 11.6.
    const qreal unit = size / 22.0;
    // Shackle.
    QPen shackle(theme::accentLine, 2.4 * unit);
    shackle.setCapStyle(Qt::RoundCap);
    painter.setPen(shackle);
    painter.setBrush(Qt::NoBrush);
    // drawArc takes angles in sixteenths of a degree, so 0 to 180 * 16 is the upper half of the
    // shackle.
    painter.drawArc(QRectF(6 * unit, 2 * unit, 10 * unit, 12 * unit), 0, 180 * 16);
    painter.drawLine(QPointF(6 * unit, 8 * unit), QPointF(6 * unit, 10 * unit));
    painter.drawLine(QPointF(16 * unit, 8 * unit), QPointF(16 * unit, 10 * unit));
    // Body with a keyhole.
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme::appBarBackground);
    painter.drawRoundedRect(QRectF(3 * unit, 10 * unit, 16 * unit, 11 * unit), 2 * unit, 2 * unit);
    painter.setBrush(theme::primaryText);
    // The keyhole is a circle with a narrow slot below it, both in the primary text colour.
    painter.drawEllipse(QPointF(11 * unit, 14.5 * unit), 1.6 * unit, 1.6 * unit);
    painter.drawRect(QRectF(10.3 * unit, 15 * unit, 1.4 * unit, 3.5 * unit));
    return pixmap;
}

} // namespace

QPixmap drawScreenIcon(ScreenIcon icon, const QColor& color, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 24.0, size / 24.0);
    QPen pen(color, 2);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (icon) {
    case ScreenIcon::closedPadlock:
        drawPadlock(p, false);
        break;
    case ScreenIcon::openPadlock:
        drawPadlock(p, true);
        break;
    case ScreenIcon::crossedOutEye:
        drawEye(p);
        // crossedOutEye is the eye plus a diagonal from lower left to upper right.
        p.drawLine(QPointF(4, 20), QPointF(20, 4));
        break;
    case ScreenIcon::eye:
        drawEye(p);
        break;
    case ScreenIcon::deleteForever:
        drawBin(p, true);
        break;
    case ScreenIcon::bin:
        drawBin(p, false);
        break;
    case ScreenIcon::information:
        drawInformation(p);
        break;
    case ScreenIcon::history:
        drawHistory(p);
        break;
    case ScreenIcon::person:
        drawPerson(p);
        break;
    case ScreenIcon::warning:
        drawWarning(p);
        break;
    case ScreenIcon::timer:
        drawTimer(p);
        break;
    }
    return pixmap;
}

QString screenIconName(ScreenIcon icon) {
    switch (icon) {
    case ScreenIcon::closedPadlock:
        return QStringLiteral("closedPadlock");
    case ScreenIcon::openPadlock:
        return QStringLiteral("openPadlock");
    case ScreenIcon::crossedOutEye:
        return QStringLiteral("crossedOutEye");
    case ScreenIcon::eye:
        return QStringLiteral("eye");
    case ScreenIcon::deleteForever:
        return QStringLiteral("deleteForever");
    case ScreenIcon::bin:
        return QStringLiteral("bin");
    case ScreenIcon::information:
        return QStringLiteral("information");
    case ScreenIcon::history:
        return QStringLiteral("history");
    case ScreenIcon::person:
        return QStringLiteral("person");
    case ScreenIcon::warning:
        return QStringLiteral("warning");
    case ScreenIcon::timer:
        return QStringLiteral("timer");
    }
    // Reached only for a value outside the enumerators, and gives an empty name.
    return {};
}

QIcon lockIcon() {
    QIcon icon;
    // Each pixmap is drawn at its own size, so small icons are not downscaled from a large one.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        icon.addPixmap(drawLock(size));
    }
    return icon;
}

} // namespace selvarin::ui
