// Renders every screen and main dialog with sample data into PNG files of a folder, on the
// offscreen platform unless a display is given. Exits with 1 when any scene cannot be rendered.
#include "gallery/ScreenGallery.h"

#include "support/Eventually.h"
#include "support/TemporaryHome.h"
#include "ui/look/AppFont.h"
#include "ui/look/Theme.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Sample data (hidden files, preferences) goes to a home of the run's own.
    QTemporaryDir home;
    selvarin::testing::useTemporaryHome(home.path());
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 2 || arguments[1].startsWith(QLatin1Char('-'))) {
        std::fprintf(stderr, "usage: selvarin-screenshots FOLDER\n");
        return 2;
    }
    const QDir folder(arguments[1]);
    if (!QDir().mkpath(folder.path())) {
        std::fprintf(stderr, "cannot create %s\n", qPrintable(folder.path()));
        return 1;
    }
    if (const QString problem = selvarin::ui::pinApplicationFont(); !problem.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(problem));
        return 1;
    }
    selvarin::ui::applyDarkTheme(application);

    int failures = 0;
    for (const selvarin::testing::Scene& scene : selvarin::testing::galleryScenes()) {
        const QString file = folder.filePath(scene.name + QStringLiteral(".png"));
        {
            selvarin::testing::GalleryStage stage(QSize(800, 600));
            QWidget* top = scene.show(stage);
            stage.settle();
            if (top == nullptr) {
                std::fprintf(stderr, "%s: nothing was shown\n", qPrintable(scene.name));
                ++failures;
                continue;
            }
            if (!selvarin::testing::renderScene(stage.window(), top).save(file)) {
                std::fprintf(stderr, "%s: cannot write %s\n", qPrintable(scene.name),
                             qPrintable(file));
                ++failures;
                continue;
            }
        }
        // Closed dialogs and the coroutines that awaited them finish before the next scene.
        static_cast<void>(selvarin::testing::afterPostedEvents());
        std::printf("%s\n", qPrintable(file));
    }
    return failures == 0 ? 0 : 1;
}
