#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace selvarin::ui {

// The dark-blue bar with a screen's title at the top of every screen. A screen pushed over
// another gets the standard back control at the left, which calls onBack.
[[nodiscard]] QWidget* makeAppBar(const QString& title, std::function<void()> onBack = {});

} // namespace selvarin::ui
