/*
 * Builds the widgets of the hidden files page's body. build makes one row per registry entry and
 * keeps each stored path in the item's Qt::UserRole. It wires three kinds of restore request to
 * restore: a row's button, a plain click on a row, and Return or Enter. restoreTargets decides
 * whether a request covers one row or all the selected ones. picked reads the selection back so a
 * rebuilt list can select the same rows, and emptyState stands in when there are no files.
 */
#include "screens/hidden/HiddenFilesList.h"

#include "screens/common/ElidedLabel.h"
#include "screens/common/ScreenText.h"

#include "ui/look/Icons.h"
#include "ui/look/Theme.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace selvarin::screens::hiddenFilesList {

namespace {

QLabel* lockIconLabel(int size) {
    auto* label = new QLabel;
    label->setPixmap(
        ui::drawScreenIcon(ui::ScreenIcon::closedPadlock, ui::theme::accentLine, size));
    return label;
}

QLabel* smallText(QLabel* label, const QString& objectName) {
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    QFont small = label->font();
    // Shrinks the label's own font to 85%, so the small text follows whatever size the label
    // inherits.
    small.setPointSizeF(small.pointSizeF() * 0.85);
    label->setFont(small);
    label->setStyleSheet(ui::theme::textColorStyle(ui::theme::secondaryText));
    return label;
}

QLabel* smallLabel(const QString& text, const QString& objectName) {
    return smallText(new QLabel(text), objectName);
}

QToolButton* restoreButton() {
    auto* button = new QToolButton;
    button->setObjectName(QStringLiteral("restoreButton"));
    // The icon is drawn at 48 pixels and shown at 24.
    button->setIcon(QIcon(ui::drawScreenIcon(ui::ScreenIcon::eye, ui::theme::accentLine, 48)));
    button->setIconSize(QSize(24, 24));
    button->setToolTip(QStringLiteral("Restore File"));
    button->setAccessibleName(QStringLiteral("Restore File"));
    button->setAutoRaise(true);
    return button;
}

// The row of one hidden file; its button is returned through button.
QWidget* fileRow(const QString& original, QToolButton*& button) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("hiddenFileRow"));
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(8, 4, 8, 4);
    rowLayout->addWidget(lockIconLabel(24));
    auto* text = new QVBoxLayout;
    text->setSpacing(0);
    // A long name or path is cut in the middle, where it differs least from its neighbours,
    // and shown whole in the tooltip; the list never scrolls sideways.
    auto* title = new ElidedLabel(displayName(original), Qt::ElideMiddle);
    title->setObjectName(QStringLiteral("hiddenFileName"));
    text->addWidget(title);
    text->addWidget(
        smallText(new ElidedLabel(original, Qt::ElideMiddle), QStringLiteral("hiddenFilePath")));
    // A stretch of 1 gives the text column the spare width, which keeps the button at the row's
    // right end.
    rowLayout->addLayout(text, 1);
    button = restoreButton();
    rowLayout->addWidget(button);
    return row;
}

} // namespace

QWidget* emptyState() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("noHiddenFiles"));
    auto* layout = new QVBoxLayout(box);
    layout->addStretch();
    QLabel* lock = lockIconLabel(64);
    lock->setObjectName(QStringLiteral("noHiddenFilesIcon"));
    layout->addWidget(lock, 0, Qt::AlignCenter);
    auto* title = new QLabel(QStringLiteral("No hidden files"));
    title->setObjectName(QStringLiteral("noHiddenFilesTitle"));
    layout->addWidget(title, 0, Qt::AlignCenter);
    layout->addWidget(smallLabel(QStringLiteral("Select files or folders to hide them"),
                                 QStringLiteral("noHiddenFilesHint")),
                      0, Qt::AlignCenter);
    layout->addStretch();
    return box;
}

QListWidget* build(const services::HiddenFilesMap& registry, const QSet<QString>& picked,
                   QObject* receiver, Restore restore) {
    auto* list = new QListWidget;
    list->setObjectName(QStringLiteral("hiddenFilesList"));
    // Ctrl and Shift pick several rows; a restore button of a picked row restores them all.
    list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    for (const auto& [stored, original] : registry) {
        QToolButton* button = nullptr;
        QWidget* row = fileRow(original, button);
        auto* item = new QListWidgetItem(list);
        // The stored path kept in UserRole is what picked, restoreTargets and the click handler
        // read back.
        item->setData(Qt::UserRole, stored);
        // Reselects rows that were picked before the rebuild.
        item->setSelected(picked.contains(stored));
        // receiver is the connection's context, so the slot stops when receiver is destroyed. The
        // lambda keeps its own copy of restore.
        QObject::connect(button, &QToolButton::clicked, receiver,
                         [list, item, restore] { restore(restoreTargets(*list, item)); });
        // A width of 0 leaves the width to the list, and the height comes from the row widget.
        item->setSizeHint(QSize(0, row->sizeHint().height()));
        list->setItemWidget(item, row);
    }
    // A click anywhere on a row restores its file, as its button does; with Ctrl or Shift it
    // only picks rows.
    QObject::connect(list, &QListWidget::itemClicked, receiver,
                     [restore](const QListWidgetItem* item) {
                         // Checks the keys held at click time. A plain click restores only the
                         // clicked row, even when other rows are selected, unlike the button.
                         if ((QGuiApplication::keyboardModifiers() &
                              (Qt::ControlModifier | Qt::ShiftModifier)) == 0) {
                             restore({item->data(Qt::UserRole).toString()});
                         }
                     });
    for (const QKeySequence& key : {QKeySequence(Qt::Key_Return), QKeySequence(Qt::Key_Enter)}) {
        // With WidgetShortcut, the shortcut fires only while the list has focus. Return and keypad
        // Enter both restore the current item's targets.
        auto* enter = new QShortcut(key, list, nullptr, nullptr, Qt::WidgetShortcut);
        QObject::connect(enter, &QShortcut::activated, receiver,
                         [list, restore] { restore(restoreTargets(*list, list->currentItem())); });
    }
    return list;
}

QSet<QString> picked(const QListWidget& list) {
    QSet<QString> stored;
    // A set, so selection order is lost; build only checks membership.
    for (const QListWidgetItem* item : list.selectedItems()) {
        stored.insert(item->data(Qt::UserRole).toString());
    }
    return stored;
}

QStringList restoreTargets(const QListWidget& list, const QListWidgetItem* item) {
    if (item == nullptr) {
        return {};
    }
    const QString own = item->data(Qt::UserRole).toString();
    // An unselected item, or one selected alone, restores just itself. For example, the button of
    // an unselected row restores only that row, even while two other rows are selected.
    if (!item->isSelected() || list.selectedItems().size() < 2) {
        return {own};
    }
    QStringList selected;
    // Walks the rows top to bottom, so the order is the list's and not the order in which the rows
    // were selected.
    for (int row = 0; row < list.count(); ++row) {
        if (list.item(row)->isSelected()) {
            selected << list.item(row)->data(Qt::UserRole).toString();
        }
    }
    return selected;
}

} // namespace selvarin::screens::hiddenFilesList
