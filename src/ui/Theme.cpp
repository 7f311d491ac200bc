/*
 * Sets the application-wide look once: the Fusion style, a dark palette and a style sheet whose %1
 * is the blue accent and %2 the dark blue of the widget named appBar.
 */
#include "Theme.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

namespace selvarin::ui {

namespace {
const QColor background(25, 25, 25); // black at 90 % opacity over white
const QColor surface(38, 38, 38);
const QColor blue(33, 150, 243);
const QColor darkBlue(13, 71, 161);
} // namespace

void applyDarkTheme(QApplication& application) {
    // Fusion draws with the palette's colours on every platform, so the palette below takes
    // effect.
    application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette palette;
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Base, surface);
    palette.setColor(QPalette::AlternateBase, background);
    palette.setColor(QPalette::Text, Qt::white);
    // Placeholder text stays grey so it reads apart from typed white text.
    palette.setColor(QPalette::PlaceholderText, QColor(160, 160, 160));
    palette.setColor(QPalette::Button, blue);
    palette.setColor(QPalette::ButtonText, Qt::white);
    palette.setColor(QPalette::Highlight, blue);
    palette.setColor(QPalette::HighlightedText, Qt::white);
    palette.setColor(QPalette::Link, blue);
    palette.setColor(QPalette::ToolTipBase, surface);
    palette.setColor(QPalette::ToolTipText, Qt::white);
    // Only the disabled group gets its own button and text colours; the other roles apply to all
    // groups.
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(200, 200, 200));
    palette.setColor(QPalette::Disabled, QPalette::Text, QColor(130, 130, 130));
    application.setPalette(palette);
    // Rules select by object name (appBar) and by the role property (fieldLabel), so widgets opt
    // in by setting those.
    application.setStyleSheet(
        QStringLiteral(
            "QPushButton { background: %1; color: white; border: none; border-radius: 4px;"
            "  padding: 8px 16px; }"
            "QPushButton:disabled { background: #555; color: #ccc; }"
            "QLineEdit { border: 1px solid %1; border-radius: 4px; padding: 6px; }"
            "QLabel[role=\"fieldLabel\"] { color: %1; }"
            "QWidget#appBar { background: %2; }"
            "QWidget#appBar QLabel { color: white; font-size: 18px; }"
            "QScrollBar:vertical { width: 8px; background: transparent; }"
            "QScrollBar:horizontal { height: 8px; background: transparent; }"
            "QScrollBar::handle { background: %1; border-radius: 4px; }"
            "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; }")
            .arg(blue.name(), darkBlue.name()));
}

} // namespace selvarin::ui
