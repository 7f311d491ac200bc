/*
 * Keeps a label's full text and shows it cut to the current width, redoing the cut after every
 * resize. The width hint asks for the full text, while the minimum hint accepts zero width.
 */
#include "screens/common/ElidedLabel.h"

#include <QResizeEvent>

namespace selvarin::screens {

ElidedLabel::ElidedLabel(const QString& text, Qt::TextElideMode mode, QWidget* parent)
    : QLabel(parent)
    , m_fullText(text)
    , m_mode(mode) {
    setToolTip(text);
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    elide();
}

QSize ElidedLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

QSize ElidedLabel::sizeHint() const {
    return {fontMetrics().horizontalAdvance(m_fullText), QLabel::sizeHint().height()};
}

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    elide();
}

void ElidedLabel::elide() {
    // The max with 1 keeps the elide width positive for a label that has not been laid out yet.
    setText(fontMetrics().elidedText(m_fullText, m_mode, std::max(width(), 1)));
}

} // namespace selvarin::screens
