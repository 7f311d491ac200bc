#pragma once

#include <QCoroTask>
#include <QDialog>

namespace selvarin::services {
class AppServices;
}

namespace selvarin::ui {
class MessageBar;
class Navigator;
} // namespace selvarin::ui

namespace selvarin::screens {

// Asks before the application data is reset: accepted means yes; "No, Cancel" and a click
// outside mean no. With hiddenFilesStay it says that hidden files stay hidden and can be
// restored after the reset, and no longer lists the hidden files registry among what goes.
class ResetAppDataDialog final : public QDialog {
    Q_OBJECT
public:
    ResetAppDataDialog(QWidget* parent, bool hiddenFilesStay);

    static inline const QString hiddenFilesStayText =
        QStringLiteral("Hidden files stay hidden and can be restored after the reset.");

    // The home screen's "Reset App Data": asks, resets on yes, and reports in the message bar.
    // True when the data was reset.
    static QCoro::Task<bool> run(services::AppServices& services, ui::Navigator* navigator,
                                 ui::MessageBar* messageBar);
};

} // namespace selvarin::screens
