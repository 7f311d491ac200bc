/*
 * Builds the auto-logout dialog in code and runs it as a coroutine that is not awaited. It offers
 * six radio choices of minutes, preselected from the session and written into a local selection
 * that Save hands back to the session. A failed save is reported in the error tone; a successful
 * one is printed to the console and confirmed in the message bar.
 */
#include "screens/home/AutoLogoutDialog.h"

#include "screens/common/SessionControls.h"

#include "engine/base/Console.h"
#include "ui/MessageBar.h"
#include "ui/Navigator.h"
#include "ui/dialogs/DialogAwaiter.h"
#include "ui/dialogs/OutsideClick.h"

#include <QButtonGroup>
#include <QCoroTask>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cmath>

namespace selvarin::screens {

namespace {

// Minutes for each label; 0 stands for Off, which autoLogoutConfirmation treats on its own.
const std::pair<const char*, double> choices[] = {
    {"Off", 0},         {"1 minute", 1},    {"5 minutes", 5},
    {"10 minutes", 10}, {"15 minutes", 15}, {"30 minutes", 30},
};

QCoro::Task<void> runDialog(QPointer<QWidget> parent, QPointer<ui::MessageBar> messageBar,
                            QPointer<SessionControls> session) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("autoLogoutDialog"));
    dialog->setWindowTitle(QStringLiteral("Auto Logout Settings"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(
        new QLabel(QStringLiteral("Automatically log out after period of inactivity:")));
    auto* group = new QButtonGroup(dialog);
    // If the current value matches none of the choices, no radio starts checked and Save keeps
    // that value.
    double selection = session->autoLogoutMinutes();
    for (const auto& [label, minutes] : choices) {
        auto* radio = new QRadioButton(QString::fromLatin1(label));
        radio->setObjectName(QStringLiteral("choice %1").arg(minutes));
        radio->setChecked(minutes == selection);
        // Only a toggle to on writes, so the previous radio's unchecking leaves selection alone.
        QObject::connect(radio, &QRadioButton::toggled, dialog, [&selection, minutes](bool on) {
            if (on) {
                selection = minutes;
            }
        });
        group->addButton(radio);
        layout->addWidget(radio);
    }
    auto* buttons = new QDialogButtonBox;
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole)
        ->setObjectName(QStringLiteral("saveButton"));
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(buttons);

    // A click outside the dialog counts as Cancel.
    ui::rejectOnOutsideClick(dialog);
    if (ui::Navigator* navigator = ui::Navigator::of(parent)) {
        navigator->track(dialog);
    }
    const int result = co_await ui::openAndAwait(dialog);
    // The session is held by QPointer, so a session destroyed while the dialog was open is never
    // touched.
    if (result != QDialog::Accepted || !session) {
        co_return;
    }
    const bool saved = session->saveAutoLogoutMinutes(selection);
    // The idle timer restarts whether or not the save worked.
    session->resetIdleTimer();
    if (!saved) {
        // The limit in force is the old one: saying otherwise would leave the user unprotected.
        if (messageBar) {
            messageBar->showMessage(QStringLiteral("Could not save the auto logout setting"),
                                    ui::MessageTone::error);
        }
        co_return;
    }
    printLine("Auto logout setting changed to: " + decimalText(selection) + " minutes");
    if (messageBar) {
        messageBar->showMessage(autoLogoutConfirmation(selection));
    }
}

} // namespace

void openAutoLogoutSettings(QWidget* parent, ui::MessageBar* messageBar, SessionControls& session) {
    // Not awaited: the call returns once the coroutine first suspends on the open dialog, and the
    // rest runs on its own.
    runDialog(parent, messageBar, &session);
}

QString autoLogoutConfirmation(double minutes) {
    if (minutes == 0) {
        return QStringLiteral("Auto logout disabled");
    }
    // Rounded to the nearest whole minute: 5 gives "Auto logout set to 5 minutes", 1 gives "... 1
    // minute", and 0.4 rounds to "0 minutes", since only an exact 0 reads as disabled.
    const long long n = std::llround(minutes);
    return QStringLiteral("Auto logout set to %1 minute%2").arg(n).arg(n == 1 ? "" : "s");
}

} // namespace selvarin::screens
