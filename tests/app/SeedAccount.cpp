// Prepares a fresh home folder for a run of the real program: the agreement accepted and one
// account, made through the same service the login screen's account dialog uses.
// Usage: SeedAccount USER PASSWORD (HOME and the XDG folders name where).
#include "records/PreferenceKeys.h"
#include "records/PreferencesStore.h"
#include "services/AppServices.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QTimer>

#include <cstdio>
#include <optional>

namespace {

QCoro::Task<void> seed(selvarin::services::AppServices& services, QString user, QString password) {
    namespace keys = selvarin::records::keys;
    services.store().setBool(keys::agreed, true);
    services.store().setBool(keys::hasCompletedSetup, true);
    const selvarin::services::PasswordChangeResult result =
        co_await services.accounts().changeAccountPassword({}, password, password, false, user);
    if (!result.success) {
        std::fprintf(stderr, "SeedAccount: %s\n", qPrintable(result.message));
    }
    QCoreApplication::exit(result.success ? 0 : 1);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    // The names that place the preferences file, as the program sets them.
    QCoreApplication::setApplicationName(QStringLiteral("Selvarin"));
    QCoreApplication::setOrganizationName(QStringLiteral("Selvarin"));
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: SeedAccount USER PASSWORD\n");
        return 2;
    }
    selvarin::records::PreferencesStore store;
    selvarin::services::AppServices services(store);
    std::optional<QCoro::Task<void>> running;
    QTimer::singleShot(0, [&] { running.emplace(seed(services, arguments[1], arguments[2])); });
    return QCoreApplication::exec();
}
