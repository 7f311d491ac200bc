#include "CryptoApp.h"

#include "engine/Console.h"
#include "platform/StartAtLogon.h"
#include "records/AppPaths.h"
#include "records/PreferenceKeys.h"
#include "records/PreferencesStore.h"
#include "records/PrivateModes.h"
#include "ui/Theme.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Selvarin"));
    QApplication::setOrganizationName(QStringLiteral("Selvarin"));
    // Closing the window hides it; the process lives on with its background work.
    QApplication::setQuitOnLastWindowClosed(false);
    selvarin::ui::applyDarkTheme(application);

    const bool startedAtLogon = QApplication::arguments().contains(QStringLiteral("--startup"));
    selvarin::platform::StartAtLogon::registerProgram(QApplication::applicationFilePath());

    // Wider modes left by an earlier version or an umask of 022 are narrowed before anything
    // is read.
    selvarin::records::PrivateModes::correct(
        selvarin::records::PreferencesStore::shared().fileName(),
        selvarin::records::AppPaths::storageFolder());

    namespace keys = selvarin::records::keys;
    const bool setupComplete = selvarin::records::PreferencesStore::shared()
                                   .getBool(keys::hasCompletedSetup)
                                   .value_or(keys::hasCompletedSetupDefault);
    selvarin::app::CryptoApp app(setupComplete, startedAtLogon);
    return QApplication::exec();
}
