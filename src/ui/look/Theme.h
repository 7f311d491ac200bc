#pragma once

#include <QColor>
#include <QString>

#include <vector>

class QApplication;

namespace selvarin::ui {

// The one dark theme of every screen: near-black background, white text, blue accents,
// dark-blue app bars, blue buttons, labels, borders and 8-pixel scrollbars.
//
// Every colour a screen uses is named here by its role, so that a text colour is chosen once
// against the backgrounds it is drawn on and the contrast test covers it.
namespace theme {

// Backgrounds.
inline const QColor windowBackground(25, 25, 25); // black at 90 % opacity over white
inline const QColor fieldBackground(38, 38, 38);  // text fields, lists, tool tips
inline const QColor appBarBackground(13, 71, 161);
inline const QColor buttonBackground(25, 118, 210);
inline const QColor dangerButtonBackground(198, 40, 40);
inline const QColor successButtonBackground(46, 125, 50);
inline const QColor disabledButtonBackground(51, 51, 51);
inline const QColor hiddenMessageBackground(123, 31, 162);
inline const QColor neutralMessageBackground(50, 50, 50);
// The dimming laid over a window while one of its dialogs is open.
inline const QColor barrierShade(0, 0, 0, 110);

// Texts; each reaches 4.5:1 on every background it is drawn on.
inline const QColor primaryText(255, 255, 255);
inline const QColor secondaryText(176, 176, 176);
inline const QColor placeholderText(160, 160, 160);
inline const QColor disabledText(158, 158, 158);
inline const QColor accentText(66, 165, 245);  // links, headings, informative notes
inline const QColor successText(76, 175, 80);  // done, kept, running
inline const QColor dangerText(255, 110, 110); // errors, failures, irreversible steps
inline const QColor warningText(255, 183, 77); // limits, hidden, lockouts
inline const QColor noteText(144, 202, 249);   // framed notes

// Lines and marks.
inline const QColor accentLine(33, 150, 243); // field borders, frames, scroll handles, icons
inline const QColor dangerLine(244, 67, 54);
inline const QColor warningLine(255, 183, 77);
inline const QColor noteLine(144, 202, 249);
inline const QColor indicatorBorder(190, 190, 190); // check box and radio button outlines
inline const QColor focusRing(255, 213, 79);
inline const QColor mutedIcon(158, 158, 158);

// The colour of each kind of file in the browser's icons.
inline const QColor documentFile(33, 150, 243);
inline const QColor tableFile(76, 175, 80);
inline const QColor slideShowFile(255, 152, 0);
inline const QColor pdfFile(244, 67, 54);
inline const QColor imageFile(156, 39, 176);
inline const QColor filmFile(233, 30, 99);
inline const QColor audioFile(0, 188, 212);
inline const QColor archiveFile(121, 85, 72);
inline const QColor otherFile(158, 158, 158);

// The marks of the activity log's kinds of entry beyond the roles above.
inline const QColor hiddenMark(255, 152, 0);
inline const QColor restoredMark(0, 150, 136);

// A text colour and the background it is drawn on, named for the place it is used.
struct TextOnBackground {
    const char* use;
    QColor text;
    QColor background;
};

// Every pairing of text and background that the screens draw (4.5:1 needed).
[[nodiscard]] std::vector<TextOnBackground> textPairings();
// Every mark that must stand out from what is behind it: outlines of check boxes and radio
// buttons, focus rings, field borders (3:1 needed).
[[nodiscard]] std::vector<TextOnBackground> markPairings();

// "color: #rrggbb;" for a widget's own style sheet.
[[nodiscard]] QString textColorStyle(const QColor& color);

} // namespace theme

void applyDarkTheme(QApplication& application);

} // namespace selvarin::ui
