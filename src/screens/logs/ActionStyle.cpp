#include "screens/logs/ActionStyle.h"

namespace selvarin::screens {

namespace {

const QColor green(76, 175, 80);
const QColor blue(33, 150, 243);
const QColor orange(255, 152, 0);
const QColor teal(0, 150, 136);
const QColor red(244, 67, 54);
const QColor grey(158, 158, 158);

} // namespace

ActionStyle ActionStyle::of(const QString& action) {
    struct Row {
        const char* word;
        QColor color;
        ui::ScreenIcon icon;
    };
    const Row rows[] = {
        {"encrypted", green, ui::ScreenIcon::closedPadlock},
        {"decrypted", blue, ui::ScreenIcon::openPadlock},
        {"hidden", orange, ui::ScreenIcon::crossedOutEye},
        {"restored", teal, ui::ScreenIcon::eye},
        {"original deleted", red, ui::ScreenIcon::deleteForever},
        {"deleted", red, ui::ScreenIcon::bin},
    };
    const QString word = action.toLower();
    for (const Row& row : rows) {
        if (word == QLatin1String(row.word)) {
            return {row.color, row.icon};
        }
    }
    return {grey, ui::ScreenIcon::information};
}

} // namespace selvarin::screens
