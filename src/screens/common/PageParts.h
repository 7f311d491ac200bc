#pragma once

#include <QColor>
#include <QString>

class QWidget;
class QPushButton;

namespace selvarin::screens {

// Button colours beyond the theme's blue.
inline const QColor startGreen(56, 142, 60);
inline const QColor stopRed(211, 47, 47);

// The spinner a screen shows while it loads.
[[nodiscard]] QWidget* makeBusyIndicator();

// A push button with its own background colour.
[[nodiscard]] QPushButton* makeColoredButton(const QString& text, const QString& objectName,
                                             const QColor& background);

} // namespace selvarin::screens
