/*
 * Builds two small widgets the screens share: an indeterminate progress bar used as a spinner, and
 * a push button whose style sheet sets its own background and the theme's disabled one.
 */
#include "screens/common/PageParts.h"

#include "ui/look/Theme.h"

#include <QProgressBar>
#include <QPushButton>

namespace selvarin::screens {

QWidget* makeBusyIndicator(int maxWidth) {
    auto* spinner = new QProgressBar;
    spinner->setObjectName(QStringLiteral("loadingIndicator"));
    // A range of 0 to 0 makes the bar show busy, with no progress value.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(maxWidth);
    return spinner;
}

QPushButton* makeColoredButton(const QString& text, const QString& objectName,
                               const QColor& background) {
    auto* button = new QPushButton(text);
    button->setObjectName(objectName);
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; }"
                                         "QPushButton:disabled { background: %2; }")
                              .arg(background.name(), ui::theme::disabledButtonBackground.name()));
    return button;
}

} // namespace selvarin::screens
