#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

namespace selvarin::screens {

// The kind of content a file name suggests, with the icon and colour the browser shows for it.
class FileTypeIcon final {
public:
    enum class Type { Document, Table, SlideShow, Pdf, Text, Image, Film, Audio, Archive, Generic };

    FileTypeIcon() = delete;

    // Letter case does not matter; the first matching rule decides.
    [[nodiscard]] static Type typeOf(const QString& fileName);
    [[nodiscard]] static QColor colorOf(Type type);
    // A short tag for the type ("DOC", "PDF", ...), drawn into the icon.
    [[nodiscard]] static QString tagOf(Type type);
    [[nodiscard]] static QPixmap pixmapOf(Type type, int size);
};

} // namespace selvarin::screens
