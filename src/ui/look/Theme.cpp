/*
 * Describes the application's single dark look in two parts. The first is the lists of text and
 * mark colours, each paired with the background it is drawn on. The header says these lists are
 * held to 4.5:1 and 3:1 contrast. The second is applyDarkTheme, which installs ThemeStyle, builds
 * a palette from the theme colours and then lays a style sheet over it. The palette colours
 * widgets the style sheet does not match, and ThemeStyle draws check boxes, radio buttons and
 * focus rings. The pairing lists only read the same theme constants and take no part in drawing.
 */
#include "ui/look/Theme.h"

#include "ui/look/ThemeStyle.h"

#include <QApplication>
#include <QPalette>

namespace selvarin::ui {

namespace theme {

// Holds the eleven fixed pairings, then adds two for each of the eight free texts. That gives 11 +
// 16 = 27 entries. A name such as "danger text" therefore appears twice, so a name alone does not
// identify an entry.
std::vector<TextOnBackground> textPairings() {
    std::vector<TextOnBackground> pairs = {
        {"button label", primaryText, buttonBackground},
        {"danger button label", primaryText, dangerButtonBackground},
        {"success button label", primaryText, successButtonBackground},
        {"disabled button label", disabledText, disabledButtonBackground},
        {"app bar title", primaryText, appBarBackground},
        {"success message", primaryText, successButtonBackground},
        {"error message", primaryText, dangerButtonBackground},
        {"hidden message", primaryText, hiddenMessageBackground},
        {"neutral message", primaryText, neutralMessageBackground},
        {"selected list row", primaryText, buttonBackground},
        {"field placeholder", placeholderText, fieldBackground},
    };
    // Texts that appear both straight on a screen or dialog and inside a list or field.
    const std::pair<const char*, QColor> freeTexts[] = {
        {"text", primaryText},           {"secondary text", secondaryText},
        {"disabled text", disabledText}, {"accent text", accentText},
        {"success text", successText},   {"danger text", dangerText},
        {"warning text", warningText},   {"note text", noteText},
    };
    // Each free text is added on the window background first and then on the field background,
    // because these texts can sit in either place.
    for (const auto& [use, color] : freeTexts) {
        pairs.push_back({use, color, windowBackground});
        pairs.push_back({use, color, fieldBackground});
    }
    return pairs;
}

// These pairings are lines and marks, not text, so the header holds them to the lower 3:1
// contrast.
std::vector<TextOnBackground> markPairings() {
    return {
        {"check box outline", indicatorBorder, windowBackground},
        {"check box outline in a list", indicatorBorder, fieldBackground},
        {"check mark", primaryText, buttonBackground},
        {"radio dot", accentLine, fieldBackground},
        {"focus ring", focusRing, windowBackground},
        {"focus ring on a button", focusRing, buttonBackground},
        {"focus ring on a danger button", focusRing, dangerButtonBackground},
        {"focus ring in a list", focusRing, fieldBackground},
        {"field border", accentLine, windowBackground},
        {"warning frame", warningLine, windowBackground},
        {"danger frame", dangerLine, windowBackground},
        {"note frame", noteLine, windowBackground},
    };
}

// QColor::name() writes #rrggbb without alpha, so a translucent colour such as barrierShade comes
// out opaque here.
QString textColorStyle(const QColor& color) {
    return QStringLiteral("color: %1;").arg(color.name());
}

} // namespace theme

// The style sheet's placeholders map as follows: %1 button, %2 app bar, %3 focus ring, %4 accent
// line, %5 primary text, %6 disabled button, %7 disabled text and %8 accent text. The style is set
// first because QApplication takes ownership of it. The palette and the sheet are then applied on
// top of it.
void applyDarkTheme(QApplication& application) {
    using namespace theme;
    application.setStyle(new ThemeStyle);
    // setColor without a group sets the colour for every group (active, inactive and disabled).
    // The disabled overrides below must therefore come after these calls, or these calls would
    // overwrite them.
    QPalette palette;
    palette.setColor(QPalette::Window, windowBackground);
    palette.setColor(QPalette::WindowText, primaryText);
    palette.setColor(QPalette::Base, fieldBackground);
    palette.setColor(QPalette::AlternateBase, windowBackground);
    palette.setColor(QPalette::Text, primaryText);
    palette.setColor(QPalette::PlaceholderText, placeholderText);
    palette.setColor(QPalette::Button, buttonBackground);
    palette.setColor(QPalette::ButtonText, primaryText);
    // Selection uses the button blue, so a selected list row matches the "selected list row"
    // pairing that is checked for contrast.
    palette.setColor(QPalette::Highlight, buttonBackground);
    palette.setColor(QPalette::HighlightedText, primaryText);
    palette.setColor(QPalette::Link, accentText);
    palette.setColor(QPalette::LinkVisited, accentText);
    palette.setColor(QPalette::ToolTipBase, fieldBackground);
    palette.setColor(QPalette::ToolTipText, primaryText);
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        palette.setColor(QPalette::Disabled, role, disabledText);
    }
    palette.setColor(QPalette::Disabled, QPalette::Button, disabledButtonBackground);
    // For the widgets the style sheet names (push buttons, tool buttons, line edits and scroll
    // bars), its rules take precedence over these palette colours.
    application.setPalette(palette);
    // A focused control keeps its size: its border is there all the time, only coloured then.
    application.setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: %5; border: 2px solid transparent;"
                       "  border-radius: 4px; padding: 6px 14px; }"
                       "QPushButton:focus { border-color: %3; }"
                       "QPushButton:disabled { background: %6; color: %7; }"
                       "QToolButton { border: 2px solid transparent; border-radius: 4px; }"
                       "QToolButton:focus { border-color: %3; }"
                       "QLineEdit { border: 1px solid %4; border-radius: 4px; padding: 6px; }"
                       "QLineEdit:focus { border: 1px solid %3; }"
                       "QLineEdit:disabled { color: %7; border-color: %7; }"
                       "QLabel[role=\"fieldLabel\"] { color: %8; }"
                       "QWidget#appBar { background: %2; }"
                       "QWidget#appBar QLabel { color: %5; font-size: 18px; }"
                       "QScrollBar:vertical { width: 8px; background: transparent; }"
                       "QScrollBar:horizontal { height: 8px; background: transparent; }"
                       "QScrollBar::handle { background: %4; border-radius: 4px; }"
                       "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }")
            .arg(buttonBackground.name(), appBarBackground.name(), focusRing.name(),
                 accentLine.name(), primaryText.name(), disabledButtonBackground.name(),
                 disabledText.name(), accentText.name()));
}

} // namespace selvarin::ui
