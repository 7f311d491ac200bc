/*
 * Paints each encrypted-file row: a padlock icon, the bold file name, the smaller path and a
 * coloured status line, with View and Delete buttons drawn at the right. partsOf derives every
 * rectangle from the row rectangle and the font metrics, and paint draws into exactly those
 * rectangles. The buttons are only drawn here; this code handles no clicks. A status that has not
 * arrived yet shows as "Loading status...".
 */
#include "screens/browser/list/EncryptedFileDelegate.h"

#include "screens/browser/list/EncryptedFilesModel.h"
#include "screens/browser/list/FileStatusLine.h"
#include "ui/look/Icons.h"
#include "ui/look/Theme.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace selvarin::screens {

namespace {

// Pixel spacing shared by partsOf, sizeHint and paint; changing one shifts both the layout and the
// hint.
constexpr int margin = 8;
constexpr int gap = 6;
constexpr int iconSize = 28;
constexpr int buttonIconSize = 16;

int lineHeight(const QFontMetrics& metrics) {
    // Each of the three text lines is the font's line spacing plus 2 pixels.
    return metrics.lineSpacing() + 2;
}

int buttonWidth(const QFontMetrics& metrics, const QString& text) {
    // A button's width is its text's advance, plus the 16-pixel icon, plus 28 pixels for padding
    // and the icon-text gap.
    return metrics.horizontalAdvance(text) + buttonIconSize + 28;
}

QFont smaller(QFont font) {
    // Scales the point size to 85% for the path and status lines.
    font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}

// Drawn as the theme draws a push button: filled, rounded, icon and text in its text colour.
void drawButton(QPainter* painter, const QStyleOptionViewItem& row, const QRect& rect,
                const QString& text, QStyle::StandardPixmap icon) {
    const QWidget* widget = row.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    // A button lights only when the row is hovered and the cursor is inside this button's
    // rectangle, so View and Delete light separately.
    const bool hovered = (row.state & QStyle::State_MouseOver) != 0 && widget != nullptr &&
                         rect.contains(widget->mapFromGlobal(QCursor::pos()));
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    const QColor fill = ui::theme::buttonBackground;
    painter->setBrush(hovered ? fill.lighter(115) : fill);
    // The half-pixel inset keeps the antialiased edge inside rect.
    painter->drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
    // Centres the icon, a 4-pixel gap and the text as one block; e.g. a 100-wide rect with 40-wide
    // text gives a content width of 60 and left = rect.left() + 20.
    const int contentWidth = buttonIconSize + 4 + row.fontMetrics.horizontalAdvance(text);
    const int left = rect.left() + (rect.width() - contentWidth) / 2;
    const QPixmap pixmap =
        style->standardIcon(icon, nullptr, widget)
            .pixmap(QSize(buttonIconSize, buttonIconSize), painter->device()->devicePixelRatioF());
    painter->drawPixmap(QRect(left, rect.top() + (rect.height() - buttonIconSize) / 2,
                              buttonIconSize, buttonIconSize),
                        pixmap);
    painter->setPen(ui::theme::primaryText);
    painter->setFont(row.font);
    painter->drawText(
        QRect(left + buttonIconSize + 4, rect.top(), rect.right() - left, rect.height()),
        Qt::AlignLeft | Qt::AlignVCenter, text);
    painter->restore();
}

} // namespace

// Places Delete against the right margin and View to its left, with the icon at the left margin
// and the text between them. For a row at x 0 and 400 wide (right() = 399), with Delete 80 and
// View 70 wide: Delete starts at 399 − 8 − 80 + 1 = 312, View at 312 − 6 − 70 = 236, the icon
// spans 8 to 35, and the text starts at 44 with width 236 − 6 − 44 = 186. A width that would go
// negative is clamped to 0.
EncryptedFileDelegate::Parts EncryptedFileDelegate::partsOf(const QRect& row,
                                                            const QFontMetrics& metrics) {
    Parts parts;
    const int buttonHeight = metrics.height() + 14;
    const int buttonTop = row.top() + (row.height() - buttonHeight) / 2;
    const int removeWidth = buttonWidth(metrics, QStringLiteral("Delete"));
    const int viewWidth = buttonWidth(metrics, QStringLiteral("View"));
    parts.remove =
        QRect(row.right() - margin - removeWidth + 1, buttonTop, removeWidth, buttonHeight);
    parts.view = QRect(parts.remove.left() - gap - viewWidth, buttonTop, viewWidth, buttonHeight);
    parts.icon =
        QRect(row.left() + margin, row.top() + (row.height() - iconSize) / 2, iconSize, iconSize);
    const int textLeft = parts.icon.right() + 1 + margin;
    parts.texts = QRect(textLeft, row.top() + margin, qMax(0, parts.view.left() - gap - textLeft),
                        row.height() - 2 * margin);
    return parts;
}

EncryptedFileDelegate::EncryptedFileDelegate(QObject* parent)
    : QStyledItemDelegate(parent)
    , m_lock(ui::drawScreenIcon(ui::ScreenIcon::closedPadlock, ui::theme::accentLine, iconSize)) {}

QSize EncryptedFileDelegate::sizeHint(const QStyleOptionViewItem& option,
                                      const QModelIndex&) const {
    // Rows take the view's width: a narrow hint keeps the list from scrolling sideways.
    const QFontMetrics& metrics = option.fontMetrics;
    // The width is only the minimum that fits the icon and both buttons. The height is three text
    // lines plus two margins; e.g. a line spacing of 16 gives 3 × 18 + 16 = 70.
    return {buttonWidth(metrics, QStringLiteral("View")) +
                buttonWidth(metrics, QStringLiteral("Delete")) + iconSize + 4 * margin,
            3 * lineHeight(metrics) + 2 * margin};
}

void EncryptedFileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    // Text and icon are cleared so the style draws only the background and selection panel, and
    // this code draws the rest.
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    item.text.clear();
    item.icon = QIcon();
    const QWidget* widget = option.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &item, painter, widget);

    const Parts parts = partsOf(option.rect, option.fontMetrics);
    painter->save();
    painter->drawPixmap(parts.icon, m_lock);

    const bool selected = (option.state & QStyle::State_Selected) != 0;
    const QColor textColor =
        option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const int line = lineHeight(option.fontMetrics);
    QRect lineRect(parts.texts.left(), parts.texts.top(), parts.texts.width(), line);

    QFont bold = option.font;
    bold.setBold(true);
    painter->setFont(bold);
    painter->setPen(textColor);
    const QString name = index.data(EncryptedFilesModel::NameRole).toString();
    // Eliding in the middle keeps both the start of the name and its extension visible.
    painter->drawText(lineRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(bold).elidedText(name, Qt::ElideMiddle, lineRect.width()));

    const QFont small = smaller(option.font);
    painter->setFont(small);
    painter->setPen(selected ? textColor : ui::theme::secondaryText);
    lineRect.translate(0, line);
    const QString path = index.data(EncryptedFilesModel::PathRole).toString();
    painter->drawText(lineRect, Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(small).elidedText(path, Qt::ElideMiddle, lineRect.width()));

    lineRect.translate(0, line);
    // An invalid value means the status has not been fetched yet, which gives the loading piece.
    const QVariant status = index.data(EncryptedFilesModel::StatusRole);
    std::optional<FileStatusLine::Status> known;
    if (status.isValid()) {
        known = status.value<FileStatusLine::Status>();
    }
    const QFontMetrics smallMetrics(small);
    int x = lineRect.left();
    // The pieces are drawn side by side, each starting where the previous one's measured width
    // ended; a piece without a colour takes the row's text colour.
    for (const FileStatusLine::Piece& piece : FileStatusLine::pieces(known)) {
        const int width = smallMetrics.horizontalAdvance(piece.text);
        painter->setPen(piece.color.isValid() ? piece.color : textColor);
        painter->drawText(QRect(x, lineRect.top(), qMax(0, lineRect.right() - x), line),
                          Qt::AlignLeft | Qt::AlignVCenter, piece.text);
        x += width;
    }
    painter->restore();

    // The buttons are drawn after restore; drawButton saves and restores the painter state itself.
    drawButton(painter, option, parts.view, QStringLiteral("View"),
               QStyle::SP_FileDialogContentsView);
    drawButton(painter, option, parts.remove, QStringLiteral("Delete"), QStyle::SP_TrashIcon);
}

} // namespace selvarin::screens
