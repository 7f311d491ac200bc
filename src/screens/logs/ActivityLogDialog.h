#pragma once

#include "services/logs/ActivityLog.h"

#include <QCoroTask>
#include <QDialog>

#include <vector>

namespace selvarin::ui {
class MessageBar;
class Navigator;
} // namespace selvarin::ui

namespace selvarin::screens {

// The activity log as it was when the dialog opened: one card per entry, newest-created first,
// with the colour and icon of its first action and the time since its latest one. Accepted
// means "Clear Log" was pressed; "Close" and a click outside reject it.
class ActivityLogDialog final : public QDialog {
    Q_OBJECT
public:
    ActivityLogDialog(const std::vector<services::ActivityLogEntry>& entries, QWidget* parent,
                      const QDateTime& now = QDateTime::currentDateTime());

    // The home screen's "Activity Log" action, over the navigator; "Clear Log" empties log and
    // says so in the message bar.
    static QCoro::Task<void> showLog(ui::Navigator* navigator, ui::MessageBar* messageBar,
                                     services::ActivityLog& log);
};

} // namespace selvarin::screens
