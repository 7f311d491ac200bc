/*
 * Lays the dialog out one of two ways, depending on preview.viewable(). A viewable preview shows
 * its content under the file's name. Otherwise the dialog shows the type icon and asks whether to
 * open the file. Cancel or Close rejects, Open accepts, and Save Instead emits saveRequested
 * without closing. WA_DeleteOnClose makes the dialog delete itself once closed, so a pointer to it
 * must not be used after that.
 */
#include "screens/browser/viewer/FileViewerDialog.h"

#include "screens/browser/list/FileSizeText.h"
#include "screens/browser/list/FileTypeIcon.h"
#include "screens/browser/viewer/ContentViewer.h"
#include "screens/browser/viewer/PlaintextPreview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace selvarin::screens {

FileViewerDialog::FileViewerDialog(const QString& name, qint64 size,
                                   const PlaintextPreview& preview, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("fileViewerDialog"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);

    if (preview.viewable()) {
        setWindowTitle(name);
        // A stretch factor of 1 gives the content all the spare height.
        layout->addWidget(new ContentViewer(preview), 1);
    } else {
        setWindowTitle(QStringLiteral("Open with Default Application"));
        auto* icon = new QLabel;
        icon->setObjectName(QStringLiteral("fileIcon"));
        // The icon's type is guessed from the file name alone, drawn at 48 px.
        icon->setPixmap(FileTypeIcon::pixmapOf(FileTypeIcon::typeOf(name), 48));
        layout->addWidget(icon, 0, Qt::AlignHCenter);
    }
    auto* nameLabel = new QLabel(QStringLiteral("File: ") + name);
    nameLabel->setObjectName(QStringLiteral("fileName"));
    // Plain text makes a name that looks like markup be shown literally.
    nameLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(nameLabel);
    auto* sizeLabel = new QLabel(QStringLiteral("Size: ") + formatFileSize(size));
    sizeLabel->setObjectName(QStringLiteral("fileSize"));
    layout->addWidget(sizeLabel);
    // The notice line appears only when the preview carries one.
    if (!preview.notice.isEmpty()) {
        auto* notice = new QLabel(preview.notice);
        notice->setObjectName(QStringLiteral("viewerNotice"));
        notice->setWordWrap(true);
        layout->addWidget(notice);
    }
    if (!preview.viewable()) {
        layout->addWidget(
            new QLabel(QStringLiteral("Open this file with your system's default application?")));
    }

    auto* buttons = new QHBoxLayout;
    auto* cancel =
        new QPushButton(preview.viewable() ? QStringLiteral("Close") : QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* save = new QPushButton(QStringLiteral("Save Instead"));
    save->setObjectName(QStringLiteral("saveButton"));
    auto* open = new QPushButton(QStringLiteral("Open"));
    open->setObjectName(QStringLiteral("openButton"));
    // Open is the default button only when there is no content to show.
    open->setDefault(!preview.viewable());
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(save, &QPushButton::clicked, this, &FileViewerDialog::saveRequested);
    connect(open, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    buttons->addWidget(open);
    layout->addLayout(buttons);
    // Only a dialog showing content gets the larger size; the other keeps the size its layout asks
    // for.
    if (preview.viewable()) {
        resize(800, 640);
    }
}

} // namespace selvarin::screens
