#pragma once

#include <QCoroTask>
#include <QDialog>
#include <QStringList>

namespace selvarin::ui {
class Navigator;
}

namespace selvarin::screens {

// "Activity Log" of the auto-encryption service: the entries as they were when it opened,
// newest first. It answers whether the user asked to clear the log.
class WatchLogDialog final : public QDialog {
    Q_OBJECT
public:
    // Done code of "Clear".
    static constexpr int clearRequested = 2;

    WatchLogDialog(const QStringList& entries, QWidget* parent);

    // True when the user pressed "Clear".
    static QCoro::Task<bool> present(ui::Navigator* navigator, QStringList entries);
};

} // namespace selvarin::screens
