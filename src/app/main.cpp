#include "CryptoApp.h"
#include "MainWindow.h"
#include "SingleInstance.h"

#include "ProgramIdentity.h"
#include "engine/base/Console.h"
#include "engine/process/ProcessProtection.h"
#include "platform/StartAtLogon.h"
#include "records/AppPaths.h"
#include "records/OwnerOnlyModes.h"
#include "records/PreferencesStore.h"
#include "services/AppServices.h"
#include "ui/look/AppFont.h"
#include "ui/look/Theme.h"

#include <QApplication>

#include <string>
#include <string_view>

int main(int argc, char** argv) {
    // Answered before the window system is reached, so that it works without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--version" || std::string_view(argv[i]) == "-V") {
            selvarin::printLine("selvarin " + std::string(selvarin::programVersion));
            return 0;
        }
    }
    selvarin::engine::protectProcessMemory();
    QApplication application(argc, argv);
    // These two place the preferences file: changing them would lose every stored record.
    QApplication::setApplicationName(QStringLiteral("Selvarin"));
    QApplication::setOrganizationName(QStringLiteral("Selvarin"));
    QApplication::setApplicationVersion(QString::fromUtf8(selvarin::programVersion));
    // Lets the desktop match the windows and the tray icon to the launcher of the same id.
    QGuiApplication::setDesktopFileName(QString::fromUtf8(selvarin::applicationId));
    // Closing the window hides it; the process lives on with its background work.
    QApplication::setQuitOnLastWindowClosed(false);
    if (const QString problem = selvarin::ui::pinApplicationFont(); !problem.isEmpty()) {
        selvarin::printError("Cannot start: " + problem.toStdString());
        return 1;
    }
    selvarin::ui::applyDarkTheme(application);

    selvarin::app::SingleInstance instance;
    if (!instance.claim(QApplication::arguments().contains(QStringLiteral("--restarted")))) {
        return 0;
    }

    const bool startedAtLogon = QApplication::arguments().contains(QStringLiteral("--startup"));
    selvarin::platform::StartAtLogon::registerProgram(QApplication::applicationFilePath());

    // Wider modes left by an earlier version or an umask of 022 are narrowed before anything
    // is read.
    selvarin::records::PreferencesStore store;
    selvarin::records::OwnerOnlyModes::correct(store.fileName(),
                                               selvarin::records::AppPaths::storageFolder());

    selvarin::services::AppServices services(store);
    const bool setupComplete = services.settings().hasCompletedSetup();
    selvarin::app::CryptoApp app(services, setupComplete, startedAtLogon);
    QObject::connect(&instance, &selvarin::app::SingleInstance::activationRequested, &app.window(),
                     &selvarin::app::MainWindow::restore);
    return QApplication::exec();
}
