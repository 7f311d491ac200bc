#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

namespace selvarin::screens {

// The small line icons of the home screen's dialogs, drawn rather than loaded so that they need
// neither an icon theme nor an emoji font.
enum class ScreenIcon {
    closedPadlock,
    openPadlock,
    crossedOutEye,
    eye,
    deleteForever, // a bin with a cross
    bin,
    information,
    history,
    person,
    warning,
};

[[nodiscard]] QPixmap drawScreenIcon(ScreenIcon icon, const QColor& color, int size);
// A stable name of the icon, for accessibility and tests.
[[nodiscard]] QString screenIconName(ScreenIcon icon);

} // namespace selvarin::screens
