#pragma once

#include <QListView>
#include <QPersistentModelIndex>

namespace selvarin::screens {

class EncryptedFileDelegate;

// The list of containers: painted rows whose "View" and "Delete" answer the pointer, a click on
// a row's body views it (Ctrl or Shift only select), Enter views the current row and Delete
// deletes the selected rows. Several rows can be selected; a row's "Delete" takes the whole
// selection when the row is part of it. The list never scrolls sideways and keeps room below
// its last row for what floats over its bottom corner.
class EncryptedFilesView final : public QListView {
    Q_OBJECT
public:
    explicit EncryptedFilesView(QWidget* parent = nullptr);

    // Empty space the list can scroll past its last row.
    void setBottomRoom(int pixels);
    [[nodiscard]] int bottomRoom() const { return m_bottomRoom; }

signals:
    void viewRequested(const QString& path);
    void deleteRequested(const QStringList& paths);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void updateGeometries() override;

private:
    enum class Button { none, view, remove };
    [[nodiscard]] Button buttonAt(const QModelIndex& index, const QPoint& point) const;
    // The paths of the selected rows in list order when index is one of several selected,
    // otherwise index's path alone.
    [[nodiscard]] QStringList pathsToDelete(const QModelIndex& index) const;

    EncryptedFileDelegate* m_delegate;
    int m_bottomRoom = 0;
    QPersistentModelIndex m_pressedRow;
    Button m_pressedButton = Button::none;
};

} // namespace selvarin::screens
