/*
 * Builds a bare widget holding the title at the left, with a stretch after it, and gives the bar
 * and the title the object names appBar and appBarTitle for a style sheet to target; the caller
 * takes ownership.
 */
#include "AppBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>

namespace selvarin::app {

QWidget* makeAppBar(const QString& title) {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("appBar"));
    // Without this attribute a plain QWidget does not paint a style-sheet background, so the bar
    // would show no colour of its own.
    bar->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(16, 12, 16, 12);
    auto* label = new QLabel(title);
    label->setObjectName(QStringLiteral("appBarTitle"));
    layout->addWidget(label);
    layout->addStretch();
    return bar;
}

} // namespace selvarin::app
