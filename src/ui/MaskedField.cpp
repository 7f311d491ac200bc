/*
 * Builds an unparented line edit in password echo mode under the given object name, with the mask
 * character set by its style sheet.
 */
#include "MaskedField.h"

#include <QLineEdit>

namespace selvarin::ui {

QLineEdit* makeMaskedField(const QString& objectName) {
    auto* field = new QLineEdit;
    field->setObjectName(objectName);
    field->setEchoMode(QLineEdit::Password);
    field->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;")); // •
    return field;
}

} // namespace selvarin::ui
