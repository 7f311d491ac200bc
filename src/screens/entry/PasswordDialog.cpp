/*
 * Builds the account password dialog and the success and error notices that follow a change.
 * showChangePasswordDialog asks the account service whether a password exists and whether setup is
 * needed, builds a form whose fields depend on those two answers, then waits until the dialog
 * closes. Each press of the confirm button starts applyPasswordChange with the texts the fields
 * hold at that moment. On failure that change keeps the dialog open and shows the error notice
 * over it; on success it accepts the dialog and shows the success notice over its owner. QPointer
 * checks after each wait cover widgets destroyed meanwhile.
 */
#include "screens/entry/PasswordDialog.h"

#include "engine/base/Console.h"
#include "services/accounts/AccountService.h"
#include "ui/MaskedField.h"
#include "ui/dialogs/DialogAwaiter.h"
#include "ui/look/Icons.h"
#include "ui/look/Theme.h"

#include <QCoroTimer>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace selvarin::screens {

using services::AccountService;

namespace {

// Stacks the field above a small secondary-coloured hint with no outer margins, so the pair fills
// one form row as a single widget; the box has no parent until the form row takes it.
QWidget* fieldWithHint(QLineEdit* field, const QString& hint) {
    auto* box = new QWidget;
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(field);
    auto* line = new QLabel(hint);
    line->setStyleSheet(ui::theme::textColorStyle(ui::theme::secondaryText) +
                        QStringLiteral(" font-size: 11px;"));
    layout->addWidget(line);
    return box;
}

// Shared body of both notices: a bold coloured title beside a 24-pixel standard icon, the wrapped
// message, a note in the same colour after a 16-pixel information icon, and an OK button that
// accepts. Parameters are taken by value so the coroutine frame keeps its own copies across the
// wait; the task ends once openAndAwait reports the dialog closed.
QCoro::Task<void> showNotice(QWidget* parent, QString title, QString message, QString note,
                             QColor colour, QStyle::StandardPixmap icon, QString objectName) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(objectName);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(title);
    auto* layout = new QVBoxLayout(dialog);
    auto* heading =
        new QLabel(QStringLiteral("<b style=\"color:%1\">%2</b>").arg(colour.name(), title));
    auto* iconLabel = new QLabel;
    iconLabel->setPixmap(dialog->style()->standardIcon(icon).pixmap(24, 24));
    auto* top = new QHBoxLayout;
    top->addWidget(iconLabel);
    top->addWidget(heading, 1);
    layout->addLayout(top);
    auto* text = new QLabel(message);
    text->setObjectName(QStringLiteral("message"));
    text->setWordWrap(true);
    layout->addWidget(text);
    auto* hintIcon = new QLabel;
    hintIcon->setPixmap(ui::drawScreenIcon(ui::ScreenIcon::information, colour, 16));
    auto* hint = new QLabel(note);
    hint->setObjectName(QStringLiteral("hint"));
    hint->setWordWrap(true);
    hint->setStyleSheet(ui::theme::textColorStyle(colour));
    auto* hintRow = new QHBoxLayout;
    hintRow->addWidget(hintIcon, 0, Qt::AlignTop);
    hintRow->addWidget(hint, 1);
    layout->addLayout(hintRow);
    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("okButton"));
    QObject::connect(ok, &QPushButton::clicked, dialog, &QDialog::accept);
    layout->addWidget(ok, 0, Qt::AlignRight);
    co_await ui::openAndAwait(dialog);
}

// The password dialog's widgets the change reads; current and userName only where asked.
struct PasswordForm {
    QDialog* dialog = nullptr;
    // Null when setup is not needed, as current is when no password exists; the click handler then
    // sends an empty string in its place.
    QLineEdit* userName = nullptr;
    QLineEdit* current = nullptr;
    QLineEdit* next = nullptr;
    QLineEdit* confirmation = nullptr;
    QPushButton* confirm = nullptr;
};

// The fields: the user name on a new installation, the current password when there is one, the
// new password twice.
void addPasswordFields(QFormLayout* form, PasswordForm& fields, bool hasCurrent, bool needsSetup) {
    if (needsSetup) {
        fields.userName = new QLineEdit;
        fields.userName->setObjectName(QStringLiteral("accountUserName"));
        form->addRow(
            QStringLiteral("Username"),
            fieldWithHint(fields.userName, QStringLiteral("The name you will log in with")));
    }
    if (hasCurrent) {
        fields.current = ui::makeMaskedField(QStringLiteral("currentPassword"));
        form->addRow(
            QStringLiteral("Current Password"),
            fieldWithHint(fields.current, QStringLiteral("Enter your current account password")));
    }
    fields.next = ui::makeMaskedField(QStringLiteral("newPassword"));
    form->addRow(hasCurrent ? QStringLiteral("New Password") : QStringLiteral("Set Password"),
                 fieldWithHint(fields.next, QStringLiteral("Minimum 6 characters required")));
    fields.confirmation = ui::makeMaskedField(QStringLiteral("confirmPassword"));
    form->addRow(
        hasCurrent ? QStringLiteral("Confirm New Password") : QStringLiteral("Confirm Password"),
        fieldWithHint(fields.confirmation, QStringLiteral("Must match the password above")));
}

// The dialog is parented to owner and deletes itself on close, so the returned pointers are usable
// only while it exists.
PasswordForm buildPasswordDialog(QWidget* owner, bool hasCurrent, bool needsSetup) {
    PasswordForm fields;
    auto* dialog = new QDialog(owner);
    fields.dialog = dialog;
    dialog->setObjectName(QStringLiteral("passwordDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(hasCurrent ? QStringLiteral("Change Account Password")
                                      : QStringLiteral("Set Account Password"));
    auto* layout = new QVBoxLayout(dialog);
    auto* status = new QLabel(
        hasCurrent ? QStringLiteral("Current password is set. Enter it below to change.")
                   : QStringLiteral("No current password found. You can set a new password."));
    status->setObjectName(QStringLiteral("status"));
    status->setStyleSheet(
        ui::theme::textColorStyle(hasCurrent ? ui::theme::accentText : ui::theme::warningText));
    layout->addWidget(status);
    auto* form = new QFormLayout;
    addPasswordFields(form, fields, hasCurrent, needsSetup);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    // ActionRole keeps this button out of the box's accepted and rejected signals, so a click
    // never closes the dialog by itself; only Cancel is wired to reject, and a successful change
    // accepts the dialog from applyPasswordChange.
    fields.confirm = buttons->addButton(hasCurrent ? QStringLiteral("Change Password")
                                                   : QStringLiteral("Set Password"),
                                        QDialogButtonBox::ActionRole);
    fields.confirm->setObjectName(QStringLiteral("confirmButton"));
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);
    return fields;
}

// One press of the confirm button: the change, then the error dialog over the password dialog,
// or the password dialog closed and the success dialog over its owner.
QCoro::Task<void> applyPasswordChange(AccountService* service, QPointer<QDialog> dialog,
                                      QPointer<QPushButton> confirm, QString current, QString next,
                                      QString confirmation, bool hasCurrent, QString userName) {
    QCoro::Task<services::PasswordChangeResult> change =
        service->changeAccountPassword(current, next, confirmation, hasCurrent, userName);
    const services::PasswordChangeResult result = co_await std::move(change);
    printLine(std::string("Password change result: ") + (result.success ? "true" : "false"));
    // The dialog may have been closed and deleted while the change ran; then there is nothing to
    // re-enable or report on, and the result is only printed.
    if (!dialog) {
        co_return;
    }
    // Re-enables the button the click handler disabled, before either outcome notice, so a failed
    // attempt can be retried.
    confirm->setEnabled(true);
    if (!result.success) {
        // The error notice goes over the password dialog, which stays open with its inputs for
        // another try.
        QCoro::Task<void> error = showErrorDialog(dialog, result.message);
        co_await std::move(error);
        co_return;
    }
    printLine("Showing success dialog before closing main dialog");
    // Read before accept, since the success notice goes over the owner while the password dialog
    // is being closed.
    const QPointer<QWidget> owner = dialog->parentWidget();
    dialog->accept();
    // Waits 100 ms after the password dialog is accepted; the owner is checked again afterwards,
    // and if it is gone no success notice appears.
    QCoro::Task<void> pause = QCoro::sleepFor(std::chrono::milliseconds(100));
    co_await std::move(pause);
    const QString message = hasCurrent ? QStringLiteral("Your account password was changed.")
                                       : QStringLiteral("Your account password was set.");
    printLine("About to show success dialog: " + message.toStdString());
    if (owner) {
        QCoro::Task<void> success = showSuccessDialog(owner, message);
        co_await std::move(success);
    }
    printLine("Success dialog call completed");
}

} // namespace

// Success-coloured notice telling the user the new password can now be used; the task completes
// when it is closed.
QCoro::Task<void> showSuccessDialog(QWidget* parent, QString message) {
    printLine("_showSuccessDialog called with message: " + message.toStdString());
    printLine("Success dialog builder called");
    co_await showNotice(parent, QStringLiteral("Success"), message,
                        QStringLiteral("You can now use the new password to log in."),
                        ui::theme::successText, QStyle::SP_DialogApplyButton,
                        QStringLiteral("successDialog"));
}

// The same notice in the danger colour with a critical icon, asking the user to check the input.
QCoro::Task<void> showErrorDialog(QWidget* parent, QString message) {
    co_await showNotice(parent, QStringLiteral("Error"), message,
                        QStringLiteral("Please check your input and try again."),
                        ui::theme::dangerText, QStyle::SP_MessageBoxCritical,
                        QStringLiteral("errorDialog"));
}

QCoro::Task<void> showChangePasswordDialog(AccountService& accounts, QWidget* parent) {
    QPointer<QWidget> owner(parent);
    AccountService* const service = &accounts;
    QCoro::Task<bool> hasCurrentTask = service->hasAccountPassword();
    const bool hasCurrent = co_await std::move(hasCurrentTask);
    QCoro::Task<bool> setupTask = service->needsAccountSetup();
    const bool needsSetup = co_await std::move(setupTask);
    // Both service queries may suspend; if the parent was destroyed meanwhile, no dialog is built.
    if (!owner) {
        co_return;
    }

    const PasswordForm form = buildPasswordDialog(owner, hasCurrent, needsSetup);
    QDialog* const dialog = form.dialog;
    // The dialog stays open under the error dialog until a change succeeds or it is cancelled;
    // the button rests while one check runs.
    QObject::connect(form.confirm, &QPushButton::clicked, dialog, [service, form, hasCurrent] {
        // Disabled first so a second press cannot start a parallel change; applyPasswordChange
        // re-enables it when the result arrives and the dialog still exists. The task is not
        // awaited, so the handler returns at once with the texts read at click time.
        form.confirm->setEnabled(false);
        printLine("Password change button clicked");
        static_cast<void>(applyPasswordChange(
            service, form.dialog, form.confirm, form.current ? form.current->text() : QString(),
            form.next->text(), form.confirmation->text(), hasCurrent,
            form.userName ? form.userName->text() : QString()));
    });
    // Completes when the dialog closes, by Cancel or a successful change; the click connection
    // uses the dialog as context, so it goes away with it.
    co_await ui::openAndAwait(dialog);
}

} // namespace selvarin::screens
