#include "ui/look/Icons.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using selvarin::ui::lockIcon;

namespace {

QImage renderSvg(QSvgRenderer& renderer, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    return image;
}

// Pixels whose colour or coverage differs by more than a tenth of the range, as a share of all;
// the two renderers antialias edges differently, which moves under 1 % of the pixels that far.
double shareOfDifferentPixels(const QImage& a, const QImage& b) {
    int different = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int delta =
                std::max({std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
            different += delta > 24 ? 1 : 0;
        }
    }
    return double(different) / (a.width() * a.height());
}

} // namespace

// The installed application icon is the lock the tray draws: the SVG file and the drawing must
// not drift apart.
TEST(AppIcon, SvgFileShowsTheTrayLock) {
    QSvgRenderer renderer(QStringLiteral(SELVARIN_ICON_SVG));
    ASSERT_TRUE(renderer.isValid());
    EXPECT_EQ(renderer.viewBoxF(), QRectF(0, 0, 22, 22)) << "the drawing's grid";
    for (const int size : {22, 48, 128, 256}) {
        SCOPED_TRACE(size);
        const QImage drawn =
            lockIcon().pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        ASSERT_EQ(drawn.size(), QSize(size, size));
        EXPECT_LT(shareOfDifferentPixels(drawn, renderSvg(renderer, size)), 0.015);
    }
}
