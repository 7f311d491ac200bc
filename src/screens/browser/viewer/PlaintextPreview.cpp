/*
 * Sorts decrypted bytes into text, image, too large or not viewable by their content alone. The
 * checks run cheapest first: the byte limits, then a NUL scan and a UTF-8 decode, then the image
 * header and the pixel count it states, and only then a full image decode.
 */
#include "screens/browser/viewer/PlaintextPreview.h"

#include "screens/browser/list/FileSizeText.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>
#include <optional>

namespace selvarin::screens {

namespace {

// A NUL byte rules text out before any decoding; otherwise the stateless UTF-8 decoder must report
// no error.
std::optional<QString> asText(QByteArrayView bytes) {
    if (std::memchr(bytes.data(), 0, static_cast<std::size_t>(bytes.size())) != nullptr) {
        return std::nullopt;
    }
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text;
}

// Whether text too long to show begins as text: its first limit bytes, cut back to a whole
// character, are.
bool beginsAsText(QByteArrayView bytes, qint64 limit) {
    QByteArrayView prefix = bytes.first(std::min(limit, bytes.size()));
    // Drops trailing continuation bytes (10xxxxxx) and then the lead byte (11xxxxxx) they belong
    // to. Example: a prefix ending E2 82 loses 82, then E2. A complete multi-byte character at the
    // end is dropped as well, which still leaves valid UTF-8.
    while (!prefix.isEmpty() && (static_cast<unsigned char>(prefix.back()) & 0xC0) == 0x80) {
        prefix.chop(1);
    }
    if (!prefix.isEmpty() && static_cast<unsigned char>(prefix.back()) >= 0xC0) {
        prefix.chop(1);
    }
    return asText(prefix).has_value();
}

QString tooLargeNotice(qint64 size, const PlaintextPreview::Limits& limits) {
    return QStringLiteral("This file is too large to show here (%1). Text is shown up to %2 and "
                          "images up to %3; open it or save a copy instead.")
        .arg(formatFileSize(size), formatFileSize(limits.textBytes),
             formatFileSize(limits.imageBytes));
}

PlaintextPreview tooLarge(QString notice) {
    PlaintextPreview preview;
    preview.kind = PlaintextPreview::Kind::tooLarge;
    preview.notice = std::move(notice);
    return preview;
}

} // namespace

PlaintextPreview PlaintextPreview::of(std::span<const std::uint8_t> plaintext,
                                      const Limits& limits) {
    const auto size = static_cast<qint64>(plaintext.size());
    if (size > limits.imageBytes) {
        return tooLarge(tooLargeNotice(size, limits));
    }
    // Viewed in place: nothing is copied before the content is known to be shown.
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(plaintext.data()), size);
    PlaintextPreview preview;
    if (size <= limits.textBytes) {
        if (std::optional<QString> text = asText(bytes)) {
            preview.kind = Kind::text;
            preview.text = std::move(*text);
            return preview;
        }
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The buffer has no file name, so the format comes from the bytes alone.
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead()) {
        // Not an image. Long content that begins as text is reported as too large; anything else
        // keeps the default notViewable.
        if (size > limits.textBytes && beginsAsText(bytes, limits.textBytes)) {
            return tooLarge(tooLargeNotice(size, limits));
        }
        return preview;
    }
    const QSize dimensions = reader.size();
    // Checked on the header's dimensions before decoding, and invalid dimensions skip the check.
    // Example with the default limit: 8000 × 6000 = 48,000,000 pixels is refused. The width is
    // widened to qint64 first so the product cannot overflow.
    if (dimensions.isValid() &&
        static_cast<qint64>(dimensions.width()) * dimensions.height() > limits.imagePixels) {
        return tooLarge(QStringLiteral("This image is too large to show here (%1 × %2 pixels); "
                                       "open it or save a copy instead.")
                            .arg(dimensions.width())
                            .arg(dimensions.height()));
    }
    QImage image = reader.read();
    // A header that read but an image that fails to decode still gives notViewable.
    if (image.isNull()) {
        return preview;
    }
    preview.kind = Kind::image;
    preview.image = std::move(image);
    return preview;
}

} // namespace selvarin::screens
