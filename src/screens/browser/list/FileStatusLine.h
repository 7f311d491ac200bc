#pragma once

#include <QColor>
#include <QString>

#include <optional>
#include <vector>

namespace selvarin::screens {

// The status line of a listed container, in the pieces it is drawn in.
class FileStatusLine final {
public:
    struct Status {
        bool hidden = false;
        bool originalDeleted = false;
    };
    struct Piece {
        QString text;
        QColor color; // invalid: the row's own text colour
    };

    FileStatusLine() = delete;

    // "Loading status..." while the status is unknown.
    [[nodiscard]] static std::vector<Piece> pieces(const std::optional<Status>& status);
    [[nodiscard]] static QString plainText(const std::optional<Status>& status);
};

} // namespace selvarin::screens
