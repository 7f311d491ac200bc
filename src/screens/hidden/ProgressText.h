#pragma once

#include <QString>

namespace selvarin::screens::progressText {

// The width a file's name may take on a line of the hidden files' progress dialogs.
constexpr int nameLineWidth = 320;
// The counters say where a run stands; the indicator only shows that it is alive. (A measured
// progress dialog that is modal also runs the event loop inside each update.)
constexpr double spinner = -1;

// text cut in the middle to width pixels of the default font.
[[nodiscard]] QString elided(const QString& text, int width);

} // namespace selvarin::screens::progressText
