#pragma once

class QApplication;

namespace selvarin::ui {

// The one dark theme of every screen: near-black background, white text, blue accents,
// dark-blue app bars, blue buttons, labels, borders and 8-pixel scrollbars.
void applyDarkTheme(QApplication& application);

} // namespace selvarin::ui
