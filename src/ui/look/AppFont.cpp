/*
 * Finds the regular and bold DejaVu Sans files in the system's shared data folders and loads them
 * into Qt's font database. It then makes that family, at 10 points, the application font, or
 * returns a message for the user when a face is missing or unreadable.
 */
#include "ui/look/AppFont.h"

#include <QApplication>
#include <QFont>
#include <QFontDatabase>
#include <QStandardPaths>

namespace selvarin::ui {

QString pinApplicationFont() {
    const QString folder = QStringLiteral("fonts/truetype/dejavu/");
    for (const char* face : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}) {
        const QString file = QStandardPaths::locate(QStandardPaths::GenericDataLocation,
                                                    folder + QLatin1String(face));
        // Stops at the first face that fails, so the message names only that file and no
        // application font is set. A negative id from addApplicationFont means Qt could not load
        // the file.
        if (file.isEmpty() || QFontDatabase::addApplicationFont(file) < 0) {
            return QStringLiteral("The font %1 (%2) could not be loaded; install the package "
                                  "fonts-dejavu-core.")
                .arg(QLatin1String(appFontFamily), folder + QLatin1String(face));
        }
    }
    QFont font(QString::fromLatin1(appFontFamily));
    font.setPointSize(10);
    // Characters the family lacks show as boxes rather than in some other installed font.
    font.setStyleStrategy(QFont::NoFontMerging);
    QApplication::setFont(font);
    return {};
}

} // namespace selvarin::ui
