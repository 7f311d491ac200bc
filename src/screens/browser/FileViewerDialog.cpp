/*
 * Shows a decrypted file's type icon, name and formatted size, and asks whether to open it with
 * the default application. Cancel rejects and Open accepts; Open is the default button, so Enter
 * triggers it. Save Instead only emits saveRequested and leaves the dialog open, so the caller
 * must act on it and close the dialog itself. The dialog deletes itself once closed, so no pointer
 * to it may be used after that.
 */
#include "screens/browser/FileViewerDialog.h"

#include "screens/browser/FileSizeText.h"
#include "screens/browser/FileTypeIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace selvarin::screens {

FileViewerDialog::FileViewerDialog(const QString& name, qint64 size, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("fileViewerDialog"));
    setWindowTitle(QStringLiteral("Open with Default Application"));
    // Closing frees the dialog, so callers must not reuse the dialog or hold a pointer to it
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);

    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("fileIcon"));
    icon->setPixmap(FileTypeIcon::pixmapOf(FileTypeIcon::typeOf(name), 48));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    auto* nameLabel = new QLabel(QStringLiteral("File: ") + name);
    nameLabel->setObjectName(QStringLiteral("fileName"));
    // Plain text, so a file name containing markup shows as typed rather than rendered.
    nameLabel->setTextFormat(Qt::PlainText);
    layout->addWidget(nameLabel);
    auto* sizeLabel = new QLabel(QStringLiteral("Size: ") + formatFileSize(size));
    sizeLabel->setObjectName(QStringLiteral("fileSize"));
    layout->addWidget(sizeLabel);
    layout->addWidget(
        new QLabel(QStringLiteral("Open this file with your system's default application?")));

    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* save = new QPushButton(QStringLiteral("Save Instead"));
    save->setObjectName(QStringLiteral("saveButton"));
    auto* open = new QPushButton(QStringLiteral("Open"));
    open->setObjectName(QStringLiteral("openButton"));
    open->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Wired to the signal alone, not to done() or close(), so the dialog stays open after a save
    // request.
    connect(save, &QPushButton::clicked, this, &FileViewerDialog::saveRequested);
    connect(open, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    buttons->addWidget(open);
    layout->addLayout(buttons);
}

} // namespace selvarin::screens
