#include "services/UserText.h"

#include "engine/base/Console.h"
#include "engine/base/EngineError.h"
#include "engine/base/PathText.h"

namespace selvarin::services {

QString displayName(const QString& path) {
    return QString::fromStdString(engine::fileNameOf(path.toStdString()));
}

QString errorTextOf(const std::exception& error) {
    return QString::fromStdString(engine::errorText(error));
}

void console(const QString& line) {
    printLine(line.toStdString());
}

} // namespace selvarin::services
