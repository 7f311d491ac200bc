/*
 * Builds the confirmation shown before one container is deleted: a warning icon, the question, a
 * warning in the theme's danger colour and the file name in italics, above Cancel and Delete
 * buttons. Cancel rejects and Delete accepts, so the caller decides from the dialog's result.
 */
#include "screens/browser/DeleteFileDialog.h"

#include "ui/look/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace selvarin::screens {

DeleteFileDialog::DeleteFileDialog(const QString& fileName, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("deleteFileDialog"));
    setWindowTitle(QStringLiteral("Delete File?"));
    // The dialog frees itself once closed, so callers that create it with new never delete it.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);

    auto* top = new QHBoxLayout;
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("warningIcon"));
    // A 32-pixel pixmap of the style's own warning icon, so it matches the platform's message
    // boxes.
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    top->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    auto* question = new QLabel(
        QStringLiteral("Are you sure you want to permanently delete this encrypted file?"));
    question->setWordWrap(true);
    texts->addWidget(question);
    auto* warning = new QLabel(QStringLiteral("This action cannot be undone."));
    warning->setObjectName(QStringLiteral("warning"));
    warning->setStyleSheet(ui::theme::textColorStyle(ui::theme::dangerText));
    texts->addWidget(warning);
    auto* name = new QLabel(fileName);
    name->setObjectName(QStringLiteral("fileName"));
    // Plain text keeps a file name that contains markup characters shown exactly as typed.
    name->setTextFormat(Qt::PlainText);
    QFont italic = name->font();
    italic.setItalic(true);
    name->setFont(italic);
    texts->addWidget(name);
    // Stretch 1 gives the texts the width left beside the icon, so the question wraps there.
    top->addLayout(texts, 1);
    layout->addLayout(top);

    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* remove = new QPushButton(QStringLiteral("Delete"));
    remove->setObjectName(QStringLiteral("deleteButton"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(remove, &QPushButton::clicked, this, &QDialog::accept);
    // The stretch pushes both buttons to the right edge.
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(remove);
    layout->addLayout(buttons);
}

} // namespace selvarin::screens
