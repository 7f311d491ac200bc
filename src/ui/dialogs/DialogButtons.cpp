/*
 * Builds the right-aligned closing row of a dialog. A leading stretch pushes the buttons to the
 * right, each label with text gets a button in reject-then-accept order, and only the reject
 * button is wired, to QDialog::reject.
 */
#include "ui/dialogs/DialogButtons.h"

#include <QBoxLayout>
#include <QDialog>
#include <QPushButton>

namespace selvarin::ui {

namespace {

QPushButton* newButton(const ButtonLabel& label, EnterKey enter, QBoxLayout* row) {
    auto* button = new QPushButton(label.text);
    button->setObjectName(label.objectName);
    // Auto-default lets Enter click whichever button has the focus; with leftToFields it is off,
    // so Enter reaches the fields.
    button->setAutoDefault(enter == EnterKey::pressesFocusedButton);
    row->addWidget(button);
    return button;
}

} // namespace

DialogButtons addDialogButtons(QDialog* dialog, QBoxLayout* layout, const ButtonLabel& reject,
                               const ButtonLabel& accept, EnterKey enter) {
    auto* row = new QHBoxLayout;
    row->addStretch();
    DialogButtons buttons;
    if (!reject.text.isEmpty()) {
        buttons.reject = newButton(reject, enter, row);
        QObject::connect(buttons.reject, &QPushButton::clicked, dialog, &QDialog::reject);
    }
    if (!accept.text.isEmpty()) {
        // Left unconnected: its caller gives it its meaning.
        buttons.accept = newButton(accept, enter, row);
    }
    layout->addLayout(row);
    return buttons;
}

} // namespace selvarin::ui
