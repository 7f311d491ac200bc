#pragma once

class QDialog;
class QWidget;

namespace selvarin::ui {

// Rejects dialog when the user presses the pointer anywhere in window outside it, the way a
// click beside a modal dialog dismisses it. The watch ends with the dialog.
void rejectOnOutsideClick(QDialog* dialog, QWidget* window);

} // namespace selvarin::ui
