#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace selvarin::ui {

// Every icon of the program is drawn here, rather than loaded, so that it needs neither an icon
// theme nor an emoji font and looks the same on every platform and at every size.

// The application's lock, in its colours, at the sizes a tray or launcher asks for.
[[nodiscard]] QIcon lockIcon();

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
    timer, // a stopwatch
};

[[nodiscard]] QPixmap drawScreenIcon(ScreenIcon icon, const QColor& color, int size);
// A stable name of the icon, for accessibility and tests.
[[nodiscard]] QString screenIconName(ScreenIcon icon);

} // namespace selvarin::ui
