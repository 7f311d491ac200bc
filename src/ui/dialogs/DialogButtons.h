#pragma once

#include <QString>

class QBoxLayout;
class QDialog;
class QPushButton;

namespace selvarin::ui {

// One button of a dialog's closing row.
struct ButtonLabel {
    QString text;
    QString objectName;
};

// Whether Enter presses the button that has the focus. Dialogs with a key field leave Enter to
// the field, so that a key is never confirmed by a stray keystroke on a button.
enum class EnterKey { leftToFields, pressesFocusedButton };

struct DialogButtons {
    QPushButton* reject = nullptr; // "Cancel", "No", ...: rejects the dialog when clicked
    QPushButton* accept = nullptr; // the caller decides what it does
};

// Adds the row of closing buttons to the bottom of a dialog's layout, right-aligned with the
// rejecting button first. A label without text leaves its button out.
DialogButtons addDialogButtons(QDialog* dialog, QBoxLayout* layout, const ButtonLabel& reject,
                               const ButtonLabel& accept, EnterKey enter = EnterKey::leftToFields);

} // namespace selvarin::ui
