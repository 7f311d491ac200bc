/*
 * Turns a container's hidden and original-deleted flags into coloured text pieces for a list row,
 * and joins them into one plain string.
 */
#include "screens/browser/FileStatusLine.h"

namespace selvarin::screens {

// With no status yet, there is one uncoloured "Loading status..." piece. Otherwise there are four
// pieces: two labels with an invalid colour, which the painter replaces with the row's text
// colour, and two values coloured by their state.
std::vector<FileStatusLine::Piece> FileStatusLine::pieces(const std::optional<Status>& status) {
    if (!status) {
        return {{QStringLiteral("Loading status..."), QColor()}};
    }
    return {
        {QStringLiteral("Hidden: "), QColor()},
        status->hidden ? Piece{QStringLiteral("Yes"), QColor(0xFF, 0x98, 0x00)}
                       : Piece{QStringLiteral("No"), QColor(0x4C, 0xAF, 0x50)},
        {QStringLiteral("   Original: "), QColor()},
        status->originalDeleted ? Piece{QStringLiteral("Deleted"), QColor(0xF4, 0x43, 0x36)}
                                : Piece{QStringLiteral("Kept"), QColor(0x21, 0x96, 0xF3)},
    };
}

// Joins the pieces with nothing added, e.g. "Hidden: No   Original: Kept".
QString FileStatusLine::plainText(const std::optional<Status>& status) {
    QString text;
    for (const Piece& piece : pieces(status)) {
        text += piece.text;
    }
    return text;
}

} // namespace selvarin::screens
