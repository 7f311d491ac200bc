/*
 * Shows how many keys the session holds, with Clear Keys accepting and Close rejecting; what
 * accepting does is left to the caller. The dialog deletes itself once closed.
 */
#include "screens/browser/SessionKeysDialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace selvarin::screens {

SessionKeysDialog::SessionKeysDialog(int keyCount, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("sessionKeysDialog"));
    setWindowTitle(QStringLiteral("Session Keys"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(textFor(keyCount));
    text->setObjectName(QStringLiteral("message"));
    // Wraps the two-paragraph message instead of widening the dialog to fit it.
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* buttons = new QHBoxLayout;
    auto* clear = new QPushButton(QStringLiteral("Clear Keys"));
    clear->setObjectName(QStringLiteral("clearKeysButton"));
    auto* close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("closeButton"));
    connect(clear, &QPushButton::clicked, this, &QDialog::accept);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addStretch();
    buttons->addWidget(clear);
    buttons->addWidget(close);
    layout->addLayout(buttons);
}

// Picks the noun by count: 1 gives "1 encryption key", while 0 or 3 give "keys".
QString SessionKeysDialog::textFor(int keyCount) {
    return QStringLiteral("You have %1 encryption %2 cached for this session.\n\nFor security, "
                          "you can clear them when you're done viewing files.")
        .arg(keyCount)
        .arg(keyCount == 1 ? QStringLiteral("key") : QStringLiteral("keys"));
}

} // namespace selvarin::screens
