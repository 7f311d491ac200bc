#include "CryptoApp.h"
#include "MainWindow.h"
#include "SingleInstance.h"

#include "engine/Console.h"
#include "platform/StartAtLogon.h"
#include "records/PreferenceKeys.h"
#include "records/PreferencesStore.h"
#include "ui/Theme.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Selvarin"));
    QApplication::setOrganizationName(QStringLiteral("Selvarin"));
    // Closing the window hides it; the process lives on with its background work.
    QApplication::setQuitOnLastWindowClosed(false);
    selvarin::ui::applyDarkTheme(application);

    selvarin::app::SingleInstance instance;
    if (!instance.claim(QApplication::arguments().contains(QStringLiteral("--restarted")))) {
        return 0;
    }

    const bool startedAtLogon = QApplication::arguments().contains(QStringLiteral("--startup"));
    selvarin::platform::StartAtLogon::registerProgram(QApplication::applicationFilePath());

    namespace keys = selvarin::records::keys;
    const bool setupComplete = selvarin::records::PreferencesStore::shared()
                                   .getBool(keys::hasCompletedSetup)
                                   .value_or(keys::hasCompletedSetupDefault);
    selvarin::app::CryptoApp app(setupComplete, startedAtLogon);
    QObject::connect(&instance, &selvarin::app::SingleInstance::activationRequested, &app.window(),
                     &selvarin::app::MainWindow::restore);
    return QApplication::exec();
}
