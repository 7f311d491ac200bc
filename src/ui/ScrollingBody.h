#pragma once

class QScrollArea;
class QWidget;

namespace selvarin::ui {

// The body of a dialog in a frameless area that scrolls up and down, never sideways: on a small
// screen Qt caps a dialog at two thirds of the screen's height, and a body that cannot scroll is
// then squeezed until its lines overlap. The area asks for the body's whole height when there is
// room for it.
[[nodiscard]] QScrollArea* makeScrollingBody(QWidget* body);

} // namespace selvarin::ui
