#pragma once

#include "services/accounts/LoginHistory.h"

#include <QCoroTask>
#include <QDialog>

#include <vector>

namespace selvarin::ui {
class MessageBar;
class Navigator;
} // namespace selvarin::ui

namespace selvarin::screens {

// The logins of the history file, newest at the top, one row each: "User: {name}" over
// "Time: {time}". A click outside the dialog closes it.
class LoginHistoryDialog final : public QDialog {
    Q_OBJECT
public:
    // rows oldest first, as in the file.
    LoginHistoryDialog(const std::vector<services::LoginHistoryRow>& rows, QWidget* parent);

    // The home screen's "Login History": reads the file off the user-interface thread, then
    // shows the dialog over the navigator, or says in the message bar why there is nothing to
    // show.
    // The file is read on records, the worker that also writes it.
    static QCoro::Task<void> view(QThreadPool* records, ui::Navigator* navigator,
                                  ui::MessageBar* messageBar);
};

} // namespace selvarin::screens
