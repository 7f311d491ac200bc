#include "AutoLogout.h"

#include "MainWindow.h"
#include "SessionState.h"

#include "engine/Console.h"
#include "engine/EngineError.h"
#include "records/PreferenceKeys.h"
#include "records/PreferencesStore.h"
#include "ui/DialogAwaiter.h"
#include "ui/MessageBar.h"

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

namespace selvarin::app {

namespace keys = records::keys;
using records::PreferencesStore;

namespace {

const std::pair<const char*, double> choices[] = {
    {"Off", 0},         {"1 minute", 1},    {"5 minutes", 5},
    {"10 minutes", 10}, {"15 minutes", 15}, {"30 minutes", 30},
};

QCoro::Task<void> runDialog(QPointer<QWidget> parent, QPointer<ui::MessageBar> messageBar) {
    auto* dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("autoLogoutDialog"));
    dialog->setWindowTitle(QStringLiteral("Auto Logout Settings"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    layout->addWidget(
        new QLabel(QStringLiteral("Automatically log out after period of inactivity:")));
    auto* group = new QButtonGroup(dialog);
    double selection = SessionState::instance().autoLogoutMinutes;
    for (const auto& [label, minutes] : choices) {
        auto* radio = new QRadioButton(QString::fromLatin1(label));
        radio->setObjectName(QStringLiteral("choice %1").arg(minutes));
        radio->setChecked(minutes == selection);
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

    const int result = co_await ui::openAndAwait(dialog);
    if (result != QDialog::Accepted) {
        co_return;
    }
    AutoLogout::saveSettings(selection);
    AutoLogout::resetTimer();
    printLine("Auto logout setting changed to: " + decimalText(selection) + " minutes");
    if (messageBar) {
        messageBar->showMessage(AutoLogout::confirmation(selection));
    }
}

} // namespace

void AutoLogout::loadSettings() {
    try {
        const double minutes = PreferencesStore::shared()
                                   .getDouble(keys::autoLogoutMinutes)
                                   .value_or(keys::autoLogoutMinutesDefault);
        SessionState::instance().autoLogoutMinutes = minutes;
        printLine("Loaded auto logout setting: " + decimalText(minutes) + " minutes");
    } catch (const std::exception& error) {
        printLine(std::string("Error loading auto logout settings: ") + error.what());
    }
}

void AutoLogout::saveSettings(double minutes) {
    try {
        PreferencesStore::shared().setDouble(keys::autoLogoutMinutes, minutes);
        SessionState::instance().autoLogoutMinutes = minutes;
        printLine("Saved auto logout setting: " + decimalText(minutes) + " minutes");
    } catch (const engine::EngineError& error) {
        printLine("Error saving auto logout settings: " + error.text());
    }
}

void AutoLogout::resetTimer() {
    SessionState& session = SessionState::instance();
    session.cancelAutoLogout();
    if (session.autoLogoutMinutes > 0) {
        const long long seconds = std::llround(session.autoLogoutMinutes * 60);
        printLine("Setting auto logout timer for " + decimalText(session.autoLogoutMinutes) +
                  " minutes (" + std::to_string(seconds) + " seconds)");
        session.armAutoLogout(seconds * 1000);
    } else {
        printLine("Auto logout is disabled");
    }
}

void AutoLogout::cancelTimer() {
    SessionState::instance().cancelAutoLogout();
}

void AutoLogout::onExpiry(std::function<void()> logout) {
    SessionState& session = SessionState::instance();
    QObject::disconnect(&session, &SessionState::autoLogoutExpired, nullptr, nullptr);
    QObject::connect(&session, &SessionState::autoLogoutExpired, &session, [logout] {
        printLine("Auto logout timer expired - logging out");
        logout();
    });
}

void AutoLogout::configure(QWidget* parent, ui::MessageBar* messageBar) {
    runDialog(parent, messageBar);
}

QString AutoLogout::confirmation(double minutes) {
    if (minutes == 0) {
        return QStringLiteral("Auto logout disabled");
    }
    const long long n = std::llround(minutes);
    return QStringLiteral("Auto logout set to %1 minute%2").arg(n).arg(n == 1 ? "" : "s");
}

} // namespace selvarin::app
