/*
 * Builds an unparented bar widget holding an optional back button, the title label and a stretch,
 * with object names that the style sheet can address.
 */
#include "AppBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>
#include <QWidget>

namespace selvarin::ui {

QWidget* makeAppBar(const QString& title, std::function<void()> onBack) {
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("appBar"));
    // Without this a plain QWidget ignores the style sheet's background for #appBar.
    bar->setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QHBoxLayout(bar);
    layout->setContentsMargins(16, 12, 16, 12);
    if (onBack) {
        auto* back = new QToolButton;
        back->setObjectName(QStringLiteral("appBarBack"));
        back->setIcon(bar->style()->standardIcon(QStyle::SP_ArrowBack));
        back->setToolTip(QStringLiteral("Back"));
        back->setAccessibleName(QStringLiteral("Back"));
        back->setAutoRaise(true);
        // The bar is the connection's context, so the call ends with the bar; onBack is copied
        // into the lambda.
        QObject::connect(back, &QToolButton::clicked, bar, [onBack] { onBack(); });
        layout->addWidget(back);
    }
    auto* label = new QLabel(title);
    label->setObjectName(QStringLiteral("appBarTitle"));
    layout->addWidget(label);
    // The stretch keeps the back button and title at the left.
    layout->addStretch();
    return bar;
}

} // namespace selvarin::ui
