#pragma once

class QDialog;
class QWidget;

namespace selvarin::ui {

// Marks dialog as one that a press outside it rejects, the way a click beside a modal dialog
// dismisses it. The press lands on the barrier the navigator puts over the window while a dialog
// is open (see Navigator::track); window is the widget the dialog is shown over and only names
// which navigator that is, the dialog itself must be tracked by it.
void rejectOnOutsideClick(QDialog* dialog, QWidget* window = nullptr);

[[nodiscard]] bool closesOnOutsideClick(const QDialog* dialog);

} // namespace selvarin::ui
