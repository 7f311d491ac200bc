/*
 * Formats a byte count with 1024-based units, as whole bytes below 1 KB and with one decimal
 * above.
 */
#include "screens/browser/list/FileSizeText.h"

namespace selvarin::screens {

QString formatFileSize(qint64 bytes) {
    constexpr qint64 kilo = 1024;
    constexpr qint64 mega = kilo * 1024;
    constexpr qint64 giga = mega * 1024;
    const auto scaled = [bytes](qint64 unit, const char* name) {
        return QString::number(static_cast<double>(bytes) / static_cast<double>(unit), 'f', 1) +
               QLatin1String(name);
    };
    if (bytes < kilo) {
        return QString::number(bytes) + QStringLiteral(" B");
    }
    if (bytes < mega) {
        return scaled(kilo, " KB");
    }
    // Checked in order: bytes, KB, then GB from 1024³ up, else MB. Examples: 1536 gives "1.5 KB"
    // and 1073741824 gives "1.0 GB"; a negative count falls into the bytes case.
    if (bytes >= giga) {
        return scaled(giga, " GB");
    }
    return scaled(mega, " MB");
}

} // namespace selvarin::screens
