/*
 * Builds the watched-folder list for the auto-encryption page: a heading with the count and a
 * scroll area holding one row per folder, in the order given. Each row's remove button captures
 * that row's path by value, so a click passes exactly that path to the Remove callback. Every call
 * makes new widgets, and nothing is kept between calls.
 */
#include "screens/autoencryption/WatchedFolderList.h"

#include "screens/common/ElidedLabel.h"

#include "ui/look/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

namespace selvarin::screens::watchedFolderList {

namespace {

// Caps the scroll area at 100 pixels, so a long list scrolls instead of pushing the rest of the
// page down.
constexpr int folderListMaxHeight = 100;

QWidget* folderRow(const QString& folder, const QIcon& folderIcon, QObject* receiver,
                   const Remove& onRemove) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("watchedFolderRow"));
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    auto* icon = new QLabel;
    // The style's folder icon is drawn at 16 by 16 pixels in every row.
    icon->setPixmap(folderIcon.pixmap(16, 16));
    auto* path = new ElidedLabel(folder);
    path->setObjectName(QStringLiteral("watchedFolderPath"));
    auto* remove = new QToolButton;
    remove->setObjectName(QStringLiteral("removeFolderButton"));
    remove->setText(QStringLiteral("✕"));
    remove->setToolTip(QStringLiteral("Remove folder"));
    remove->setAutoRaise(true);
    remove->setStyleSheet(ui::theme::textColorStyle(ui::theme::dangerText));
    // The folder is also stored in a "folder" property on the button, where it can be read without
    // going through the click handler.
    remove->setProperty("folder", folder);
    QObject::connect(remove, &QToolButton::clicked, receiver,
                     [onRemove, folder] { onRemove(folder); });
    rowLayout->addWidget(icon);
    rowLayout->addWidget(path, 1);
    rowLayout->addWidget(remove);
    return row;
}

} // namespace

QWidget* build(const QStringList& folders, const QStyle& style, QObject* receiver, Remove remove) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 8, 0, 0);
    // The heading counts with folders.size(); two folders give "Watched folders (2):", and an
    // empty list gives "Watched folders (0):" with no rows below.
    auto* heading = new QLabel(QStringLiteral("Watched folders (%1):").arg(folders.size()));
    heading->setObjectName(QStringLiteral("watchedFoldersHeading"));
    layout->addWidget(heading);

    auto* rows = new QWidget;
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(2);
    const QIcon folderIcon = style.standardIcon(QStyle::SP_DirIcon);
    for (const QString& folder : folders) {
        rowsLayout->addWidget(folderRow(folder, folderIcon, receiver, remove));
    }
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("watchedFolders"));
    scroll->setWidget(rows);
    // widgetResizable lets the rows take the scroll area's width, so long paths are elided instead
    // of scrolling sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMaximumHeight(folderListMaxHeight);
    layout->addWidget(scroll);
    return box;
}

} // namespace selvarin::screens::watchedFolderList
