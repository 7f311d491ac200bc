/*
 * A child overlay of its parent, kept on the bottom edge at full width by watching the parent's
 * resizes and hidden by a single-shot timer; each showMessage restyles it for its tone, restarts
 * the timer and raises it above its siblings.
 */
#include "MessageBar.h"

#include "ui/look/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace selvarin::ui {

MessageBar::MessageBar(QWidget* parent)
    : QWidget(parent)
    , m_label(new QLabel(this)) {
    setObjectName(QStringLiteral("messageBar"));
    m_label->setObjectName(QStringLiteral("messageBarText"));
    m_label->setWordWrap(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->addWidget(m_label);
    setAttribute(Qt::WA_StyledBackground);
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &QWidget::hide);
    // parent must not be null: its resize events drive place().
    parent->installEventFilter(this);
    hide();
}

QColor toneColor(MessageTone tone) {
    switch (tone) {
    case MessageTone::neutral:
        break;
    case MessageTone::success:
        return theme::successButtonBackground;
    case MessageTone::hidden:
        return theme::hiddenMessageBackground;
    case MessageTone::error:
        return theme::dangerButtonBackground;
    }
    // Reached for neutral and for any value outside the enum.
    return theme::neutralMessageBackground;
}

void MessageBar::showMessage(const QString& text, MessageTone tone, int durationMs) {
    m_label->setText(text);
    m_tone = tone;
    const QColor background = toneColor(tone);
    setStyleSheet(QStringLiteral("QWidget#messageBar { background: %1; }"
                                 "QLabel { color: %2; }")
                      .arg(background.name(), theme::primaryText.name()));
    place();
    show();
    raise();
    // Restarting drops the earlier message's remaining time.
    m_timer.start(durationMs);
}

QString MessageBar::text() const {
    // Once the timer hides the bar this answers empty, though the label keeps the old text.
    return isVisible() ? m_label->text() : QString();
}

bool MessageBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        place();
    }
    // The event is passed on, never consumed, so the parent still resizes normally.
    return QWidget::eventFilter(watched, event);
}

void MessageBar::place() {
    const QWidget* host = parentWidget();
    const int height = sizeHint().height();
    // Example: a host of 800 by 600 and a hint height of 44 give the rectangle (0, 556, 800, 44).
    setGeometry(0, host->height() - height, host->width(), height);
}

} // namespace selvarin::ui
