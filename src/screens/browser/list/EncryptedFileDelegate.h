#pragma once

#include <QPixmap>
#include <QStyledItemDelegate>

namespace selvarin::screens {

// Paints a listed container: a lock, its name, its full path and its status line, and "View"
// and "Delete" drawn as buttons. Nothing in a row is a widget; the view finds the buttons by the
// same geometry that painted them.
class EncryptedFileDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    struct Parts {
        QRect icon;
        QRect texts; // name, path and status, one line each
        QRect view;
        QRect remove;
    };
    // Where the pieces of a row lie, for a row drawn at row in a view whose font has metrics.
    [[nodiscard]] static Parts partsOf(const QRect& row, const QFontMetrics& metrics);

    explicit EncryptedFileDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const override;

private:
    QPixmap m_lock;
};

} // namespace selvarin::screens
