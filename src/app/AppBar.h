#pragma once

#include <QString>

class QWidget;

namespace selvarin::app {

// The dark-blue bar with a screen's title at the top of every screen.
[[nodiscard]] QWidget* makeAppBar(const QString& title);

} // namespace selvarin::app
