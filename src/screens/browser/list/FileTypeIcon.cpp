/*
 * Guesses a file's kind from its lower-cased name, maps the kind to a theme colour and a short
 * tag, and paints both into a square icon. The rules in typeOf are tried in order and most match a
 * substring anywhere in the name. So "docs.pdf" is a Document, and "photo.png.zip" is an Image
 * rather than an Archive.
 */
#include "screens/browser/list/FileTypeIcon.h"

#include "ui/look/Theme.h"

#include <QPainter>
#include <QPainterPath>

#include <array>
#include <initializer_list>

namespace selvarin::screens {

namespace {

using Type = FileTypeIcon::Type;

// True as soon as one part occurs anywhere in name; an empty list gives false.
bool containsAny(const QString& name, std::initializer_list<const char*> parts) {
    for (const char* part : parts) {
        if (name.contains(QLatin1String(part))) {
            return true;
        }
    }
    return false;
}

} // namespace

FileTypeIcon::Type FileTypeIcon::typeOf(const QString& fileName) {
    const QString name = fileName.toLower();
    if (name.contains(QLatin1String("doc"))) {
        return Type::Document;
    }
    if (name.contains(QLatin1String("xls"))) {
        return Type::Table;
    }
    if (name.contains(QLatin1String("ppt"))) {
        return Type::SlideShow;
    }
    if (name.endsWith(QLatin1String(".pdf"))) {
        return Type::Pdf;
    }
    if (name.endsWith(QLatin1String(".txt")) || name.endsWith(QLatin1String(".md"))) {
        return Type::Text;
    }
    if (containsAny(name, {"jpg", "png", "gif"})) {
        return Type::Image;
    }
    if (containsAny(name, {"mp4", "avi", "mkv"})) {
        return Type::Film;
    }
    if (containsAny(name, {"mp3", "wav"})) {
        return Type::Audio;
    }
    if (containsAny(name, {"zip", "rar"})) {
        return Type::Archive;
    }
    return Type::Generic;
}

// Text and Generic share the colour used for other files.
QColor FileTypeIcon::colorOf(Type type) {
    switch (type) {
    case Type::Document:
        return ui::theme::documentFile;
    case Type::Table:
        return ui::theme::tableFile;
    case Type::SlideShow:
        return ui::theme::slideShowFile;
    case Type::Pdf:
        return ui::theme::pdfFile;
    case Type::Image:
        return ui::theme::imageFile;
    case Type::Film:
        return ui::theme::filmFile;
    case Type::Audio:
        return ui::theme::audioFile;
    case Type::Archive:
        return ui::theme::archiveFile;
    case Type::Text:
    case Type::Generic:
        break;
    }
    return ui::theme::otherFile;
}

QString FileTypeIcon::tagOf(Type type) {
    // Indexed by the enum's numeric value, so the tags must stay in the enum's declaration order.
    // at() throws std::out_of_range for an index past the ten entries.
    static const std::array<const char*, 10> tags = {"DOC", "XLS", "PPT", "PDF", "TXT",
                                                     "IMG", "VID", "AUD", "ZIP", "FILE"};
    return QLatin1String(tags.at(static_cast<std::size_t>(type)));
}

QPixmap FileTypeIcon::pixmapOf(Type type, int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = colorOf(type);
    // A sheet of paper with a folded corner, the type's tag written on it.
    const qreal left = size * 0.18;
    const qreal right = size * 0.82;
    const qreal top = size * 0.06;
    const qreal bottom = size * 0.94;
    const qreal fold = size * 0.2;
    QPainterPath sheet;
    sheet.moveTo(left, top);
    sheet.lineTo(right - fold, top);
    sheet.lineTo(right, top + fold);
    sheet.lineTo(right, bottom);
    sheet.lineTo(left, bottom);
    sheet.closeSubpath();
    // The outline is at least 1 px wide; 48 px gives 2.0. The fill is the type's colour at a third
    // of its brightness.
    painter.setPen(QPen(color, qMax(1.0, size / 24.0)));
    painter.setBrush(color.darker(300));
    painter.drawPath(sheet);
    QFont font = painter.font();
    font.setBold(true);
    // At least 6 px high; 48 px gives 9.
    font.setPixelSize(qMax(6, size / 5));
    painter.setFont(font);
    // The tag is centred in the part of the sheet below the fold.
    painter.drawText(QRectF(left, top + fold, right - left, bottom - top - fold), Qt::AlignCenter,
                     tagOf(type));
    return pixmap;
}

} // namespace selvarin::screens
