/*
 * Turns paths, errors and counts into the text the program shows, converting between QString and
 * the engine's std::string helpers. It also prints console lines through the engine's printLine.
 */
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

QString plural(qint64 count, const QString& unit) {
    // The suffix is dropped only for exactly one, so plural(0, "file") gives "0 files" and
    // plural(-1, "day") gives "-1 days".
    return QStringLiteral("%1 %2%3").arg(count).arg(unit).arg(count == 1 ? "" : "s");
}

QString bulleted(const QStringList& items, const QString& bullet) {
    QStringList lines;
    lines.reserve(items.size());
    for (const QString& item : items) {
        lines << bullet + QLatin1Char(' ') + item;
    }
    // An empty list gives an empty string, and no newline follows the last item.
    return lines.join(QLatin1Char('\n'));
}

void console(const QString& line) {
    printLine(line.toStdString());
}

} // namespace selvarin::services
