#pragma once

#include <QCoroTask>
#include <QDialog>

namespace selvarin::ui {
class MessageBar;
class Navigator;
} // namespace selvarin::ui

namespace selvarin::screens {

// Asks before the application data is reset: accepted means yes; "No, Cancel" and a click
// outside mean no.
class ResetAppDataDialog final : public QDialog {
    Q_OBJECT
public:
    explicit ResetAppDataDialog(QWidget* parent);

    // The home screen's "Reset App Data": asks, resets on yes, and reports in the message bar.
    // True when the data was reset.
    static QCoro::Task<bool> run(ui::Navigator* navigator, ui::MessageBar* messageBar);
};

} // namespace selvarin::screens
