#pragma once

#include <QColor>
#include <QString>

class QWidget;
class QPushButton;

namespace selvarin::screens {

// The spinner a screen shows while it loads.
[[nodiscard]] QWidget* makeBusyIndicator(int maxWidth = 160);

// A push button with its own background colour.
[[nodiscard]] QPushButton* makeColoredButton(const QString& text, const QString& objectName,
                                             const QColor& background);

} // namespace selvarin::screens
