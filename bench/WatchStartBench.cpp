// Starts folder watching on a large tree and reports how long until watching is active and the
// longest time the event loop (the user-interface thread in the window) was held up meanwhile,
// then the same for loading the unchanged configuration again, as every screen does.
//
//   watch_start_bench <empty or earlier tree folder> [files, default 100000]

#include "records/PreferencesStore.h"
#include "services/AppServices.h"

#include "LoopMonitor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <cstdio>
#include <string>

using selvarin::services::AutoEncryptionService;

namespace {

constexpr int filesPerFolder = 100;

// Files of a few bytes, filesPerFolder to a folder, folders ten to a parent.
void makeTree(const QString& root, int files) {
    if (QDir(root + QStringLiteral("/tree")).exists()) {
        return;
    }
    for (int i = 0; i < files; ++i) {
        const int folder = i / filesPerFolder;
        const QString path = QStringLiteral("%1/tree/%2/%3/f%4.txt")
                                 .arg(root)
                                 .arg(folder / 10)
                                 .arg(folder % 10)
                                 .arg(i);
        if (i % filesPerFolder == 0) {
            QDir().mkpath(QFileInfo(path).path());
        }
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write("content") != 7) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            std::exit(2);
        }
    }
}

QCoro::Task<void> measure(AutoEncryptionService& service, QString root) {
    QCoro::Task<void> add = service.addFolder(root + QStringLiteral("/tree"), QStringLiteral("k"));
    co_await std::move(add);
    LoopMonitor monitor;
    QElapsedTimer clock;

    monitor.start();
    clock.start();
    QCoro::Task<bool> start = service.startWatching();
    const bool started = co_await std::move(start);
    const qint64 activeMs = clock.elapsed();
    const qint64 blockedMs = monitor.stop();
    std::printf("start of watching: %s after %lld ms, %d folders watched; longest event-loop "
                "block %lld ms\n",
                started ? "active" : "FAILED", static_cast<long long>(activeMs),
                service.watchCount(), static_cast<long long>(blockedMs));

    monitor.start();
    clock.start();
    QCoro::Task<void> load = service.loadConfig();
    co_await std::move(load);
    std::printf("loading the unchanged configuration: %lld ms; longest event-loop block %lld ms\n",
                static_cast<long long>(clock.elapsed()), static_cast<long long>(monitor.stop()));

    QCoro::Task<void> stop = service.stopWatching();
    co_await std::move(stop);
    QCoreApplication::exit(started ? 0 : 1);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: watch_start_bench <folder> [files]\n");
        return 2;
    }
    const QString root = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    const int files = argc > 2 ? std::stoi(argv[2]) : 100'000;
    makeTree(root, files);
    QFile::remove(root + QStringLiteral("/prefs.ini"));
    selvarin::records::PreferencesStore store(root + QStringLiteral("/prefs.ini"));
    selvarin::services::AppServices services(store);
    AutoEncryptionService& service = services.autoEncryption();
    QTimer::singleShot(0, [&service, root] { measure(service, root); });
    return app.exec();
}
