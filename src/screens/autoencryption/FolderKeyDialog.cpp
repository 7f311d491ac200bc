/*
 * Builds the dialog that takes one folder's key twice in masked fields and hands back the first
 * field's text. The Confirm button goes through confirm, which accepts only when the two texts
 * match and are not empty; otherwise it shows a red line under the fields and leaves the dialog
 * open. Cancel rejects. The static ask creates the dialog under the navigator and waits for it to
 * close. It reads the key before scheduling the dialog's deletion, so the key must be read while
 * the dialog still exists.
 */
#include "screens/autoencryption/FolderKeyDialog.h"

#include "screens/common/ElidedLabel.h"
#include "screens/common/ScreenText.h"

#include "engine/base/PathText.h"
#include "ui/MaskedField.h"
#include "ui/Navigator.h"
#include "ui/dialogs/DialogAwaiter.h"
#include "ui/look/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace selvarin::screens {

namespace {

// Tags the label with a "role" property of "fieldLabel" that style sheets can match; the label has
// no parent until a layout takes it.
QLabel* fieldLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setProperty("role", QStringLiteral("fieldLabel"));
    return label;
}

} // namespace

FolderKeyDialog::FolderKeyDialog(const QString& folder, QWidget* parent)
    : QDialog(parent)
    , m_key(ui::makeMaskedField(QStringLiteral("encryptionKeyField")))
    , m_confirmation(ui::makeMaskedField(QStringLiteral("confirmKeyField")))
    , m_problem(new QLabel) {
    setObjectName(QStringLiteral("folderKeyDialog"));
    setWindowTitle(QStringLiteral("Set Encryption Key"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Enter encryption key for folder:")));
    QString name = displayName(folder);
    if (name.isEmpty()) {
        name = folder; // the root, or a path that ends in a separator
    }
    auto* folderName = new ElidedLabel(name, Qt::ElideMiddle);
    folderName->setObjectName(QStringLiteral("folderName"));
    QFont bold = folderName->font();
    bold.setBold(true);
    folderName->setFont(bold);
    layout->addWidget(folderName);
    layout->addWidget(fieldLabel(QStringLiteral("Encryption Key")));
    layout->addWidget(m_key);
    layout->addWidget(fieldLabel(QStringLiteral("Confirm Key")));
    layout->addWidget(m_confirmation);
    m_problem->setObjectName(QStringLiteral("keyProblem"));
    m_problem->setStyleSheet(ui::theme::textColorStyle(ui::theme::dangerText));
    // The problem line stays hidden until confirm first finds a bad pair; confirm never hides it
    // again, so once shown it stays visible for later attempts.
    m_problem->hide();
    layout->addWidget(m_problem);

    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto* confirmButton = new QPushButton(QStringLiteral("Confirm"));
    confirmButton->setObjectName(QStringLiteral("confirmButton"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirmButton, &QPushButton::clicked, this, &FolderKeyDialog::confirm);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(confirmButton);
    layout->addLayout(buttons);
    setMinimumWidth(360);
}

QString FolderKeyDialog::key() const {
    return m_key->text();
}

void FolderKeyDialog::confirm() {
    // Two empty fields match but are still refused; "abc" against "abd" fails on the mismatch.
    // Returning early keeps the dialog open so the user can correct the text.
    if (m_key->text().isEmpty() || m_key->text() != m_confirmation->text()) {
        m_problem->setText(QStringLiteral("Keys do not match or are empty"));
        m_problem->show();
        return;
    }
    accept();
}

QCoro::Task<std::optional<QString>> FolderKeyDialog::ask(ui::Navigator* navigator, QString folder) {
    if (navigator == nullptr) {
        co_return std::nullopt;
    }
    // The QPointer turns null if the dialog is destroyed while it is awaited, and that is checked
    // after the await instead of touching a dangling pointer.
    QPointer<FolderKeyDialog> dialog = new FolderKeyDialog(folder, navigator);
    navigator->track(dialog);
    const int result = co_await ui::openAndAwait(dialog);
    // A dialog that is gone yields nullopt even if it was accepted, because its key can no longer
    // be read.
    if (!dialog) {
        co_return std::nullopt;
    }
    std::optional<QString> key;
    if (result == QDialog::Accepted) {
        key = dialog->key();
    }
    // Deletion is deferred to the event loop; the key has already been copied out above.
    dialog->deleteLater();
    co_return key;
}

} // namespace selvarin::screens
