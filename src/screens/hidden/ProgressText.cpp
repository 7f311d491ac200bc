/*
 * Cuts text in the middle to fit a pixel width measured in a default-constructed QFont.
 */
#include "screens/hidden/ProgressText.h"

#include <QFont>
#include <QFontMetrics>

namespace selvarin::screens::progressText {

QString elided(const QString& text, int width) {
    return QFontMetrics(QFont()).elidedText(text, Qt::ElideMiddle, width);
}

} // namespace selvarin::screens::progressText
