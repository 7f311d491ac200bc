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

} // namespace

QCoro::Task<void> showSuccessDialog(QWidget* parent, QString message) {
    printLine("_showSuccessDialog called with message: " + message.toStdString());
    printLine("Success dialog builder called");
    co_await showNotice(parent, QStringLiteral("Success"), message,
                        QStringLiteral("You can now use the new password to log in."),
                        ui::theme::successText, QStyle::SP_DialogApplyButton,
                        QStringLiteral("successDialog"));
}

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
    if (!owner) {
        co_return;
    }

    auto* dialog = new QDialog(owner);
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
    QLineEdit* userName = nullptr;
    if (needsSetup) {
        userName = new QLineEdit;
        userName->setObjectName(QStringLiteral("accountUserName"));
        form->addRow(QStringLiteral("Username"),
                     fieldWithHint(userName, QStringLiteral("The name you will log in with")));
    }
    QLineEdit* current = nullptr;
    if (hasCurrent) {
        current = ui::makeMaskedField(QStringLiteral("currentPassword"));
        form->addRow(QStringLiteral("Current Password"),
                     fieldWithHint(current, QStringLiteral("Enter your current account password")));
    }
    QLineEdit* next = ui::makeMaskedField(QStringLiteral("newPassword"));
    form->addRow(hasCurrent ? QStringLiteral("New Password") : QStringLiteral("Set Password"),
                 fieldWithHint(next, QStringLiteral("Minimum 6 characters required")));
    QLineEdit* confirmation = ui::makeMaskedField(QStringLiteral("confirmPassword"));
    form->addRow(hasCurrent ? QStringLiteral("Confirm New Password")
                            : QStringLiteral("Confirm Password"),
                 fieldWithHint(confirmation, QStringLiteral("Must match the password above")));
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    QPushButton* confirm = buttons->addButton(hasCurrent ? QStringLiteral("Change Password")
                                                         : QStringLiteral("Set Password"),
                                              QDialogButtonBox::ActionRole);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);

    // The dialog stays open under the error dialog until a change succeeds or it is cancelled;
    // the button rests while one check runs.
    QObject::connect(confirm, &QPushButton::clicked, dialog, [=] {
        confirm->setEnabled(false);
        printLine("Password change button clicked");
        [](AccountService* service, QPointer<QDialog> dialog, QPointer<QPushButton> confirm,
           QString current, QString next, QString confirmation, bool hasCurrent,
           QString userName) -> QCoro::Task<void> {
            QCoro::Task<services::PasswordChangeResult> change =
                service->changeAccountPassword(current, next, confirmation, hasCurrent, userName);
            const services::PasswordChangeResult result = co_await std::move(change);
            printLine(std::string("Password change result: ") +
                      (result.success ? "true" : "false"));
            if (!dialog) {
                co_return;
            }
            confirm->setEnabled(true);
            if (!result.success) {
                co_await showErrorDialog(dialog, result.message);
                co_return;
            }
            printLine("Showing success dialog before closing main dialog");
            QWidget* owner = dialog->parentWidget();
            dialog->accept();
            co_await QCoro::sleepFor(std::chrono::milliseconds(100));
            const QString message = hasCurrent
                                        ? QStringLiteral("Your account password was changed.")
                                        : QStringLiteral("Your account password was set.");
            printLine("About to show success dialog: " + message.toStdString());
            if (owner) {
                co_await showSuccessDialog(owner, message);
            }
            printLine("Success dialog call completed");
        }(service, dialog, confirm, current ? current->text() : QString(), next->text(),
                             confirmation->text(), hasCurrent,
                             userName ? userName->text() : QString());
    });
    co_await ui::openAndAwait(dialog);
}

} // namespace selvarin::screens
