/*
 * Marks a dialog with a dynamic Qt property and reads it back later. The window argument is
 * ignored here.
 */
#include "ui/dialogs/OutsideClick.h"

#include <QDialog>
#include <QVariant>

namespace selvarin::ui {

namespace {

const char* const property = "selvarinClosesOnOutsideClick";

} // namespace

void rejectOnOutsideClick(QDialog* dialog, QWidget*) {
    if (dialog != nullptr) {
        dialog->setProperty(property, true);
    }
}

bool closesOnOutsideClick(const QDialog* dialog) {
    // False for a null dialog, and for any dialog never marked, since a missing property converts
    // to false.
    return dialog != nullptr && dialog->property(property).toBool();
}

} // namespace selvarin::ui
