#pragma once

#include <QCoroTask>

class QWidget;

namespace selvarin::services {
class AccountService;
}

namespace selvarin::screens {

// Sets or changes the account password (on a new installation also the account's user name),
// then shows the success or the error dialog.
QCoro::Task<void> showChangePasswordDialog(services::AccountService& accounts, QWidget* parent);

// The success and error dialogs of the password change; await them to know they were closed.
QCoro::Task<void> showSuccessDialog(QWidget* parent, QString message);
QCoro::Task<void> showErrorDialog(QWidget* parent, QString message);

} // namespace selvarin::screens
