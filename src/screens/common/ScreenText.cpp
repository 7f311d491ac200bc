#include "screens/common/ScreenText.h"

#include "engine/Console.h"
#include "engine/EngineError.h"
#include "engine/PathText.h"

namespace selvarin::screens {

QString displayName(const QString& path) {
    return QString::fromStdString(engine::fileNameOf(path.toStdString()));
}

QString errorTextOf(const std::exception& error) {
    return QString::fromStdString(engine::errorText(error));
}

void console(const QString& line) {
    printLine(line.toStdString());
}

} // namespace selvarin::screens
