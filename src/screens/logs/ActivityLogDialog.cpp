/*
 * Builds the activity-log dialog out of widgets: an empty-state panel when there are no entries,
 * otherwise a scrolling column with one card per entry. Each card takes its icon and colour from
 * ActionStyle for the first action, and lists the file, the joined actions, the relative time and
 * any action details. showLog opens the dialog over the navigator, waits for it to close, and
 * clears the log only when the dialog was accepted. The widgets are built in the constructor, so
 * entries added to the log while the dialog is open do not appear in it.
 */
#include "screens/logs/ActivityLogDialog.h"

#include "screens/logs/ActionStyle.h"
#include "ui/look/Icons.h"

#include "ui/MessageBar.h"
#include "ui/Navigator.h"
#include "ui/dialogs/DialogAwaiter.h"
#include "ui/dialogs/OutsideClick.h"
#include "ui/look/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace selvarin::screens {

namespace {

// Every text label is word-wrapped plain text, so a file name or detail containing markup such as
// "<b>" is shown literally. An empty style leaves the default style sheet untouched.
QLabel* label(const QString& text, const QString& name, const QString& style = {}) {
    auto* result = new QLabel(text);
    result->setObjectName(name);
    result->setWordWrap(true);
    result->setTextFormat(Qt::PlainText);
    if (!style.isEmpty()) {
        result->setStyleSheet(style);
    }
    return result;
}

// Shown instead of the list when there are no entries; the stretches above and below centre the
// icon and the two lines vertically.
QWidget* emptyState() {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("emptyActivityLog"));
    auto* layout = new QVBoxLayout(box);
    layout->addStretch();
    auto* icon = new QLabel;
    icon->setPixmap(ui::drawScreenIcon(ui::ScreenIcon::history, ui::theme::mutedIcon, 64));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    for (auto* text : {label(QStringLiteral("No activity recorded"), QStringLiteral("emptyTitle")),
                       label(QStringLiteral("Manual encryption activities will appear here"),
                             QStringLiteral("emptyHint"),
                             ui::theme::textColorStyle(ui::theme::secondaryText))}) {
        text->setAlignment(Qt::AlignCenter);
        layout->addWidget(text);
    }
    layout->addStretch();
    return box;
}

// now is passed in by the dialog rather than read per card, so every card's relative time is
// measured from the same moment.
QWidget* card(const services::ActivityLogEntry& entry, const QDateTime& now) {
    auto* frame = new QFrame;
    frame->setObjectName(QStringLiteral("activityCard"));
    frame->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(frame);
    // An entry has at least one action; an empty list still gets a card, in the neutral style.
    const ActionStyle style = ActionStyle::of(entry.actions.value(0));
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("actionIcon"));
    icon->setPixmap(ui::drawScreenIcon(style.icon, style.color, 32));
    // The chosen icon name and colour are also stored as dynamic properties, so they can be read
    // from the widget without inspecting the pixmap.
    icon->setProperty("iconName", ui::screenIconName(style.icon));
    icon->setProperty("iconColor", style.color);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto* text = new QVBoxLayout;
    text->addWidget(
        label(entry.fileName, QStringLiteral("fileName"), QStringLiteral("font-weight: bold;")));
    text->addWidget(label(entry.actions.join(QStringLiteral(", ")), QStringLiteral("actions")));
    text->addWidget(label(
        services::ActivityLog::relativeTime(entry.timestamp, now), QStringLiteral("relativeTime"),
        ui::theme::textColorStyle(ui::theme::secondaryText) + QStringLiteral(" font-size: 11px;")));
    // actionDetails is optional; when present, each key/value pair becomes its own "• key: value"
    // line, in the order the container yields them.
    if (entry.actionDetails) {
        for (const auto& [key, value] : *entry.actionDetails) {
            text->addWidget(label(QStringLiteral("• %1: %2").arg(key, value),
                                  QStringLiteral("actionDetail"),
                                  ui::theme::textColorStyle(ui::theme::accentText) +
                                      QStringLiteral(" font-size: 11px;")));
        }
    }
    // Stretch factor 1 gives the text column all the width the icon does not take.
    row->addLayout(text, 1);
    return frame;
}

// setWidgetResizable lets the inner column follow the scroll area's width, so labels wrap instead
// of scrolling sideways. The trailing stretch keeps a few cards packed at the top.
QWidget* entryList(const std::vector<services::ActivityLogEntry>& entries, const QDateTime& now) {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("activityList"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget;
    auto* layout = new QVBoxLayout(inner);
    for (const services::ActivityLogEntry& entry : entries) {
        layout->addWidget(card(entry, now));
    }
    layout->addStretch();
    scroll->setWidget(inner);
    return scroll;
}

} // namespace

// Every widget is built here from entries; the dialog keeps no reference to them afterwards.
ActivityLogDialog::ActivityLogDialog(const std::vector<services::ActivityLogEntry>& entries,
                                     QWidget* parent, const QDateTime& now)
    : QDialog(parent) {
    setObjectName(QStringLiteral("activityLogDialog"));
    setWindowTitle(QStringLiteral("Activity Log"));
    setWindowIcon(QIcon(ui::drawScreenIcon(ui::ScreenIcon::history, ui::theme::accentLine, 48)));
    // The dialog frees itself once closed, so no pointer to it may be used after the awaited
    // close.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QHBoxLayout;
    auto* titleIcon = new QLabel;
    titleIcon->setPixmap(ui::drawScreenIcon(ui::ScreenIcon::history, ui::theme::accentLine, 24));
    title->addWidget(titleIcon);
    title->addWidget(label(QStringLiteral("Activity Log"), QStringLiteral("dialogTitle"),
                           QStringLiteral("font-weight: bold; font-size: 16px;")),
                     1);
    layout->addLayout(title);
    QWidget* content = entries.empty() ? emptyState() : entryList(entries, now);
    // The fixed 400-pixel height keeps the dialog the same height whether it shows the empty state
    // or any number of cards; only the width can still expand.
    content->setFixedHeight(400);
    content->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    layout->addWidget(content);
    auto* buttons = new QHBoxLayout;
    auto* clear = new QPushButton(QStringLiteral("Clear Log"));
    clear->setObjectName(QStringLiteral("clearLogButton"));
    // Clearing cannot be undone: the button says so in the danger colours.
    clear->setStyleSheet(QStringLiteral("QPushButton { background: %1; }")
                             .arg(ui::theme::dangerButtonBackground.name()));
    auto* close = new QPushButton(QStringLiteral("Close"));
    close->setObjectName(QStringLiteral("closeButton"));
    // Only "Clear Log" yields Accepted, which is the one result showLog acts on.
    connect(clear, &QPushButton::clicked, this, &QDialog::accept);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addStretch();
    buttons->addWidget(clear);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    // Width 480, height taken from the layout's own hint at construction.
    resize(480, sizeHint().height());
}

// Does nothing without a navigator. The message bar is held through a QPointer because it may be
// destroyed while the dialog is open. log is held by reference and cleared after the await, so it
// has to outlive the dialog.
QCoro::Task<void> ActivityLogDialog::showLog(ui::Navigator* navigator, ui::MessageBar* messageBar,
                                             services::ActivityLog& log) {
    if (navigator == nullptr) {
        co_return;
    }
    const QPointer<ui::MessageBar> bar(messageBar);
    // The entries are read once, here. The dialog is parented to and tracked by the navigator, and
    // a click outside rejects it just like "Close".
    auto* dialog = new ActivityLogDialog(log.entries(), navigator);
    navigator->track(dialog);
    ui::rejectOnOutsideClick(dialog, navigator);
    if (co_await ui::openAndAwait(dialog) != QDialog::Accepted) {
        co_return;
    }
    // Reached only for Accepted; the confirmation is shown only if the bar still exists.
    log.clear();
    if (bar) {
        bar->showMessage(QStringLiteral("Activity log cleared"));
    }
}

} // namespace selvarin::screens
