/*
 * Builds a container's status line as coloured text pieces; plainText joins the same pieces, so
 * the accessible text always matches what is drawn.
 */
#include "screens/browser/list/FileStatusLine.h"

#include "ui/look/Theme.h"

namespace selvarin::screens {

std::vector<FileStatusLine::Piece> FileStatusLine::pieces(const std::optional<Status>& status) {
    if (!status) {
        // An unknown status is a single piece with an invalid colour, so it is drawn in the row's
        // own text colour.
        return {{QStringLiteral("Loading status..."), QColor()}};
    }
    return {
        {QStringLiteral("Hidden: "), QColor()},
        status->hidden ? Piece{QStringLiteral("Yes"), ui::theme::warningText}
                       : Piece{QStringLiteral("No"), ui::theme::successText},
        {QStringLiteral("   Original: "), QColor()},
        status->originalDeleted ? Piece{QStringLiteral("Deleted"), ui::theme::dangerText}
                                : Piece{QStringLiteral("Kept"), ui::theme::accentText},
    };
}

QString FileStatusLine::plainText(const std::optional<Status>& status) {
    QString text;
    // Colours are dropped; only the texts are concatenated in drawing order.
    for (const Piece& piece : pieces(status)) {
        text += piece.text;
    }
    return text;
}

} // namespace selvarin::screens
