/*
 * Turns pointer and key input on the painted rows into viewRequested and deleteRequested. A press
 * records its row, and which painted button it hit, using EncryptedFileDelegate::partsOf over the
 * row's visualRect. The release then acts only if it ends on the same row and button. Presses on a
 * row's body go to QListView for selection, and a plain left click views the row. updateGeometries
 * widens the vertical scroll range by the bottom room.
 */
#include "screens/browser/list/EncryptedFilesView.h"

#include "screens/browser/list/EncryptedFileDelegate.h"
#include "screens/browser/list/EncryptedFilesModel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>

#include <algorithm>

namespace selvarin::screens {

namespace {

QString pathOf(const QModelIndex& index) {
    return index.data(EncryptedFilesModel::PathRole).toString();
}

// With either of these held, a click on a row's body only changes the selection and does not view.
constexpr Qt::KeyboardModifiers selectionModifiers = Qt::ControlModifier | Qt::ShiftModifier;

} // namespace

EncryptedFilesView::EncryptedFilesView(QWidget* parent)
    : QListView(parent)
    , m_delegate(new EncryptedFileDelegate(this)) {
    setItemDelegate(m_delegate);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
}

void EncryptedFilesView::setBottomRoom(int pixels) {
    m_bottomRoom = pixels;
    // Re-running the geometry update applies the new room at once instead of waiting for the next
    // layout.
    updateGeometries();
}

EncryptedFilesView::Button EncryptedFilesView::buttonAt(const QModelIndex& index,
                                                        const QPoint& point) const {
    if (!index.isValid()) {
        return Button::none;
    }
    // The hit areas are rebuilt from the same partsOf the rows are laid out with. A layout change
    // that bypasses partsOf would make clicks miss the painted buttons.
    const EncryptedFileDelegate::Parts parts =
        EncryptedFileDelegate::partsOf(visualRect(index), fontMetrics());
    if (parts.view.contains(point)) {
        return Button::view;
    }
    if (parts.remove.contains(point)) {
        return Button::remove;
    }
    return Button::none;
}

QStringList EncryptedFilesView::pathsToDelete(const QModelIndex& index) const {
    // Example: rows 2, 5 and 7 selected and Delete hit on row 5 gives the paths of rows 2, 5 and
    // 7; hit on row 4 gives row 4's path only.
    QModelIndexList selected = selectionModel()->selectedRows();
    if (selected.size() < 2 || !selected.contains(index)) {
        return {pathOf(index)};
    }
    // Sorted by row, so the paths come in list order whatever order selectedRows returns them in.
    std::sort(selected.begin(), selected.end(),
              [](const QModelIndex& a, const QModelIndex& b) { return a.row() < b.row(); });
    QStringList paths;
    for (const QModelIndex& row : std::as_const(selected)) {
        paths << pathOf(row);
    }
    return paths;
}

void EncryptedFilesView::mousePressEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    // A persistent index follows its row if rows above it are removed before the release, and
    // becomes invalid if the row itself goes.
    m_pressedRow = index;
    m_pressedButton = event->button() == Qt::LeftButton ? buttonAt(index, point) : Button::none;
    if (m_pressedButton != Button::none) {
        // A press on a painted button leaves the selection as it is: it may be what Delete takes.
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void EncryptedFilesView::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint point = event->position().toPoint();
    const QModelIndex index = indexAt(point);
    // The press state is copied and cleared first, so every way out of the release leaves the next
    // press starting fresh.
    const QPersistentModelIndex pressed = m_pressedRow;
    const Button pressedButton = m_pressedButton;
    m_pressedRow = QPersistentModelIndex();
    m_pressedButton = Button::none;
    if (pressedButton != Button::none) {
        event->accept();
        if (index != pressed || buttonAt(index, point) != pressedButton) {
            return; // let go elsewhere: no click
        }
        if (pressedButton == Button::view) {
            emit viewRequested(pathOf(index));
        } else {
            emit deleteRequested(pathsToDelete(index));
        }
        return;
    }
    // The base class updates the selection first. Viewing then needs an unmodified left click
    // released on the row it was pressed on, so a drag across rows views nothing.
    QListView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && index.isValid() && index == pressed &&
        (event->modifiers() & selectionModifiers) == 0) {
        emit viewRequested(pathOf(index));
    }
}

// QListView's handling is skipped and the press is forgotten. The release that follows a double
// click then sees no pressed row and does not view a second time.
void EncryptedFilesView::mouseDoubleClickEvent(QMouseEvent* event) {
    // The first click of the two has viewed the row already.
    m_pressedRow = QPersistentModelIndex();
    m_pressedButton = Button::none;
    event->accept();
}

void EncryptedFilesView::keyPressEvent(QKeyEvent* event) {
    const QModelIndex current = currentIndex();
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (current.isValid()) {
            emit viewRequested(pathOf(current));
            event->accept();
            return;
        }
        break;
    case Qt::Key_Delete: {
        QModelIndexList selected = selectionModel()->selectedRows();
        // With nothing selected, Delete falls back to the current row.
        if (selected.isEmpty() && current.isValid()) {
            selected << current;
        }
        if (!selected.isEmpty()) {
            // Passing current when it is selected lets pathsToDelete take the whole selection.
            // Example: rows 3 and 4 selected, current row 9 unselected: row 3 is passed and both
            // rows are deleted.
            emit deleteRequested(pathsToDelete(selected.contains(current) ? current : selected[0]));
            event->accept();
            return;
        }
        break;
    }
    default:
        break;
    }
    // Other keys, and Enter or Delete with no row to act on, keep QListView's navigation.
    QListView::keyPressEvent(event);
}

void EncryptedFilesView::updateGeometries() {
    QListView::updateGeometries();
    // An empty list gets no extra room, so it does not scroll.
    if (m_bottomRoom <= 0 || model() == nullptr || model()->rowCount(rootIndex()) == 0) {
        return;
    }
    // The rows' own range ends with the last row at the bottom edge; past it there is the room.
    const int needed = contentsSize().height() + m_bottomRoom - viewport()->height();
    QScrollBar* bar = verticalScrollBar();
    if (needed > bar->maximum()) {
        bar->setRange(0, needed);
    }
}

} // namespace selvarin::screens
