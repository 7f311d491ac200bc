/*
 * Maps an activity-log action word to a colour and icon by an exact, case-insensitive lookup in a
 * fixed table, falling back to a grey information icon.
 */
#include "screens/logs/ActionStyle.h"

#include "ui/look/Theme.h"

namespace selvarin::screens {

namespace {

const QColor& green = ui::theme::successText;
const QColor& blue = ui::theme::accentLine;
const QColor& orange = ui::theme::hiddenMark;
const QColor& teal = ui::theme::restoredMark;
const QColor& red = ui::theme::dangerLine;
const QColor& grey = ui::theme::mutedIcon;

} // namespace

// Scans the table in order and returns the first row whose word equals the lowercased action. For
// example, "Original Deleted" becomes "original deleted" and gets red with the deleteForever icon,
// not the bin of "deleted".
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
