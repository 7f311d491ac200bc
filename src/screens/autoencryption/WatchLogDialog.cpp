/*
 * Shows the service's log entries exactly as passed in, newest first, and reports whether the user
 * asked to clear them. The constructor lays out either a placeholder or a read-only list, then the
 * Clear and Close buttons. Clear closes with the clearRequested code and Close rejects. present
 * creates the dialog under the navigator, awaits its close and turns that code into a bool.
 * Clearing the log itself is left to the caller.
 */
#include "screens/autoencryption/WatchLogDialog.h"

#include "screens/common/PageParts.h"

#include "ui/Navigator.h"
#include "ui/dialogs/DialogAwaiter.h"
#include "ui/look/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace selvarin::screens {

namespace {
// The empty placeholder and the list both get this height, so the dialog keeps one size whether or
// not there are entries.
constexpr int contentHeight = 400;
}

WatchLogDialog::WatchLogDialog(const QStringList& entries, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("watchLogDialog"));
    setWindowTitle(QStringLiteral("Activity Log"));
    auto* layout = new QVBoxLayout(this);
    if (entries.isEmpty()) {
        auto* empty = new QLabel(QStringLiteral("No activities logged"));
        empty->setObjectName(QStringLiteral("noActivities"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setFixedHeight(contentHeight);
        layout->addWidget(empty);
    } else {
        auto* list = new QListWidget;
        list->setObjectName(QStringLiteral("logEntries"));
        list->setFixedHeight(contentHeight);
        list->setWordWrap(true);
        // NoSelection keeps rows from being highlighted, so the list reads as a plain record.
        list->setSelectionMode(QAbstractItemView::NoSelection);
        QFont small = list->font();
        // Scales the list font to 85 percent; a 10 pt font becomes 8.5 pt.
        small.setPointSizeF(small.pointSizeF() * 0.85);
        list->setFont(small);
        const QIcon information = style()->standardIcon(QStyle::SP_MessageBoxInformation);
        // Walks the entries backwards, so [a, b, c] shows as c, b, a; the last entry passed in is
        // treated as the newest.
        for (auto entry = entries.crbegin(); entry != entries.crend(); ++entry) {
            list->addItem(new QListWidgetItem(information, *entry));
        }
        layout->addWidget(list);
    }
    auto* buttons = new QHBoxLayout;
    QPushButton* clear =
        makeColoredButton(QStringLiteral("Clear"), QStringLiteral("clearLogButton"),
                          ui::theme::dangerButtonBackground);
    auto* close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("closeLogButton"));
    // Closes through done with clearRequested (2) rather than accept or reject, so the caller can
    // tell Clear apart from Accepted (1) and Rejected (0).
    connect(clear, &QPushButton::clicked, this, [this] { done(clearRequested); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addStretch();
    buttons->addWidget(clear);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    setMinimumWidth(480);
}

QCoro::Task<bool> WatchLogDialog::present(ui::Navigator* navigator, QStringList entries) {
    if (navigator == nullptr) {
        co_return false;
    }
    QPointer<WatchLogDialog> dialog = new WatchLogDialog(entries, navigator);
    navigator->track(dialog);
    const int result = co_await ui::openAndAwait(dialog);
    // The answer rests only on the code that openAndAwait returned, so it holds whether or not the
    // dialog still exists; only the deletion needs the dialog.
    if (dialog) {
        dialog->deleteLater();
    }
    co_return result == clearRequested;
}

} // namespace selvarin::screens
