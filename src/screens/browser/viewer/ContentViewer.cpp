/*
 * Builds a single child widget from a preview and fills the whole widget with it. An image preview
 * is shown in a centred label inside a scroll area. Every other kind of preview is shown as
 * read-only fixed-width text.
 */
#include "screens/browser/viewer/ContentViewer.h"

#include "screens/browser/viewer/PlaintextPreview.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace selvarin::screens {

namespace {

// Images wider or taller than this are scaled down to fit, keeping their aspect ratio: 1520×520
// becomes 760×260. Smaller ones keep their size.
constexpr QSize imageArea(760, 520);

QWidget* textView(const QString& text) {
    auto* view = new QPlainTextEdit;
    view->setObjectName(QStringLiteral("viewerText"));
    view->setReadOnly(true);
    view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    view->setPlainText(text);
    return view;
}

QWidget* imageView(const QImage& image) {
    auto* label = new QLabel;
    label->setObjectName(QStringLiteral("viewerImage"));
    label->setAlignment(Qt::AlignCenter);
    QPixmap pixmap = QPixmap::fromImage(image);
    if (pixmap.width() > imageArea.width() || pixmap.height() > imageArea.height()) {
        pixmap = pixmap.scaled(imageArea, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    label->setPixmap(pixmap);
    auto* area = new QScrollArea;
    area->setWidget(label);
    // A resizable widget lets the label fill the area, so its centred alignment centres the image.
    area->setWidgetResizable(true);
    return area;
}

} // namespace

ContentViewer::ContentViewer(const PlaintextPreview& preview, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("contentViewer"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Every kind other than image, not only text, goes to the text view.
    layout->addWidget(preview.kind == PlaintextPreview::Kind::image ? imageView(preview.image)
                                                                    : textView(preview.text));
}

} // namespace selvarin::screens
