/*
 * Builds the reset confirmation dialog and drives the reset from it. The constructor lays out a
 * scrolling warning body listing what goes, worded for whether hidden files will stay, above a
 * fixed row of cancel and confirm buttons. run opens the dialog over the navigator and waits for
 * the answer. On yes it runs the reset in the background and reports the outcome in the message
 * bar, returning true only when the reset finished without an exception.
 */
#include "screens/reset/ResetAppDataDialog.h"

#include "screens/common/ScreenText.h"
#include "services/AppServices.h"
#include "services/accounts/AppDataReset.h"
#include "ui/look/Icons.h"

#include "engine/base/Console.h"
#include "engine/base/EngineError.h"
#include "ui/MessageBar.h"
#include "ui/Navigator.h"
#include "ui/ScrollingBody.h"
#include "ui/dialogs/DialogAwaiter.h"
#include "ui/dialogs/OutsideClick.h"
#include "ui/look/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <optional>

namespace selvarin::screens {

namespace {

// Prefixed to the window title, the "cannot be undone" line and the success message.
const QString warningSign = QStringLiteral("\u26A0\uFE0F");

// Word-wrapped label; an empty style leaves the default style sheet untouched.
QLabel* line(const QString& text, const QString& style = {}) {
    auto* label = new QLabel(text);
    label->setWordWrap(true);
    if (!style.isEmpty()) {
        label->setStyleSheet(style);
    }
    return label;
}

} // namespace

ResetAppDataDialog::ResetAppDataDialog(QWidget* parent, bool hiddenFilesStay)
    : QDialog(parent) {
    setObjectName(QStringLiteral("resetAppDataDialog"));
    setWindowTitle(warningSign + QStringLiteral(" Reset App Data"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* outer = new QVBoxLayout(this);
    auto* body = new QWidget;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 0);
    // Only the body scrolls, with stretch factor 1. The buttons are added to the outer layout
    // afterwards, so they stay visible however tall the text grows.
    outer->addWidget(ui::makeScrollingBody(body), 1);
    auto* icon = new QLabel;
    icon->setObjectName(QStringLiteral("warningIcon"));
    icon->setPixmap(ui::drawScreenIcon(ui::ScreenIcon::warning, ui::theme::dangerLine, 64));
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);
    auto* headline = line(QStringLiteral("This will permanently delete ALL app data including:"),
                          QStringLiteral("font-weight: bold;"));
    headline->setAlignment(Qt::AlignCenter);
    layout->addWidget(headline);
    for (const char* item : {"User agreements", "Login history", "Auto-encryption settings",
                             "Hidden files registry", "All app preferences"}) {
        // With hiddenFilesStay the registry line is left out and replaced below by
        // hiddenFilesStayText, so the dialog never claims both.
        if (hiddenFilesStay && QLatin1String(item) == QLatin1String("Hidden files registry")) {
            continue;
        }
        layout->addWidget(line(QStringLiteral("• ") + QString::fromUtf8(item)));
    }
    if (hiddenFilesStay) {
        auto* stay = line(hiddenFilesStayText, QStringLiteral("font-weight: bold;"));
        stay->setObjectName(QStringLiteral("hiddenFilesStayNote"));
        layout->addWidget(stay);
    }
    layout->addWidget(line(warningSign + QStringLiteral(" This action CANNOT be undone!"),
                           ui::theme::textColorStyle(ui::theme::dangerText) +
                               QStringLiteral(" font-weight: bold;")));
    layout->addWidget(line(QStringLiteral("You will need to set up the app again from scratch."),
                           ui::theme::textColorStyle(ui::theme::warningText)));
    auto* buttons = new QHBoxLayout;
    auto* cancel = new QPushButton(QStringLiteral("No, Cancel"));
    cancel->setObjectName(QStringLiteral("cancelResetButton"));
    auto* confirm = new QPushButton(QStringLiteral("Yes, Reset Everything"));
    confirm->setObjectName(QStringLiteral("confirmResetButton"));
    confirm->setStyleSheet(QStringLiteral("QPushButton { background: %1; font-weight: bold; }")
                               .arg(ui::theme::dangerButtonBackground.name()));
    // Cancel rejects and confirm accepts; run treats anything but Accepted, including an outside
    // click, as no.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addStretch();
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    outer->addLayout(buttons);
}

QCoro::Task<bool> ResetAppDataDialog::run(services::AppServices& services, ui::Navigator* navigator,
                                          ui::MessageBar* messageBar) {
    // No navigator means no dialog and no reset.
    if (navigator == nullptr) {
        co_return false;
    }
    const QPointer<ui::MessageBar> bar(messageBar);
    // Whether hidden files stay is read once, before the dialog opens, to word it.
    auto* dialog =
        new ResetAppDataDialog(navigator, services::AppDataReset::keepsHiddenFilesRegistry());
    navigator->track(dialog);
    ui::rejectOnOutsideClick(dialog, navigator);
    if (co_await ui::openAndAwait(dialog) != QDialog::Accepted) {
        co_return false;
    }
    // The exception text is captured inside the catch and acted on after it, so every failure,
    // whatever its type, goes through one report path. It is logged with the context, then shown
    // as "Error resetting app data: " followed by the text.
    std::optional<QString> failure;
    try {
        QCoro::Task<void> reset =
            services::AppDataReset::runInBackground(services.store(), services.autoEncryption());
        co_await std::move(reset);
    } catch (const std::exception& error) {
        failure = errorTextOf(error);
    }
    if (!failure) {
        if (bar) {
            // On success the user is told to restart, for 5000 ms; nothing is reloaded here.
            bar->showMessage(warningSign +
                                 QStringLiteral(" App data reset successfully. Please restart "
                                                "the app."),
                             ui::MessageTone::error, 5000);
        }
        co_return true;
    }
    const QString context = QStringLiteral("Error resetting app data");
    logFailure(context, *failure);
    if (bar) {
        bar->showMessage(context + QStringLiteral(": ") + *failure);
    }
    co_return false;
}

} // namespace selvarin::screens
