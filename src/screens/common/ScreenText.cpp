/*
 * Writes a screen's failure to the console as one line prefixed with its context. The exception
 * form first words the error, then returns that text.
 */
#include "screens/common/ScreenText.h"

namespace selvarin::screens {

QString logFailure(const QString& context, const std::exception& error) {
    QString text = errorTextOf(error);
    logFailure(context, text);
    return text;
}

void logFailure(const QString& context, const QString& error) {
    console(context + QStringLiteral(": ") + error);
}

} // namespace selvarin::screens
