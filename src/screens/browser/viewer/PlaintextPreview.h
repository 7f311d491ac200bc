#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <span>

namespace selvarin::screens {

// What the viewer shows of a decrypted file, decided by its content and never by its name: text
// when the bytes are valid UTF-8 without a NUL byte, an image when an image reader recognises
// them. Built on a worker: decoding an image may take a while.
struct PlaintextPreview {
    enum class Kind {
        text,
        image,
        tooLarge,   // text or an image beyond the limits; notice says so
        notViewable // anything else: only opening or saving it will do
    };

    struct Limits {
        qint64 textBytes = 4 * 1024 * 1024;
        qint64 imageBytes = 64 * 1024 * 1024;
        // Checked against the dimensions the image states before a pixel is decoded.
        qint64 imagePixels = 40'000'000;
    };

    Kind kind = Kind::notViewable;
    QString text;
    QImage image;
    QString notice;

    [[nodiscard]] bool viewable() const { return kind == Kind::text || kind == Kind::image; }

    [[nodiscard]] static PlaintextPreview of(std::span<const std::uint8_t> plaintext,
                                             const Limits& limits);
    [[nodiscard]] static PlaintextPreview of(std::span<const std::uint8_t> plaintext) {
        return of(plaintext, Limits{});
    }
};

} // namespace selvarin::screens
