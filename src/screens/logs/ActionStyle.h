#pragma once

#include "ui/look/Icons.h"

#include <QColor>
#include <QString>

namespace selvarin::screens {

// How the activity log shows an action word: its colour and icon.
struct ActionStyle {
    QColor color;
    ui::ScreenIcon icon;

    // The word counts in any letter case, but only as a whole: "Encrypted file" is no
    // "encrypted".
    [[nodiscard]] static ActionStyle of(const QString& action);
};

} // namespace selvarin::screens
