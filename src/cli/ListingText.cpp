/*
 * Escapes names for one-per-line listings and reverses that escaping byte by byte. It also offers
 * a UTF-8 check that is left to Qt's QUtf8StringView.
 */
#include "ListingText.h"

#include <QUtf8StringView>

namespace selvarin::cli {

namespace {

constexpr char hexDigits[] = "0123456789abcdef";

void appendEscaped(std::string& out, unsigned char byte) {
    out += "\\x";
    out.push_back(hexDigits[byte >> 4]);
    out.push_back(hexDigits[byte & 0x0F]);
}

// Gives -1 for any non-hex character, which makes unescapedFromListing keep that backslash
// sequence as plain text.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

} // namespace

std::string escapedForListing(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto byte = static_cast<unsigned char>(name[i]);
        // 0 stands for "no next byte" and fails the 0x80 to 0x9F test, so a trailing 0xC2 is
        // copied unchanged.
        const auto next = i + 1 < name.size() ? static_cast<unsigned char>(name[i + 1]) : 0;
        if (byte == '\\') {
            out += "\\\\";
        } else if (byte < 0x20 || byte == 0x7F) {
            appendEscaped(out, byte);
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            appendEscaped(out, byte);
            appendEscaped(out, next);
            ++i;
        } else {
            out.push_back(static_cast<char>(byte));
        }
    }
    return out;
}

std::string unescapedFromListing(std::string_view shown) {
    std::string out;
    out.reserve(shown.size());
    for (std::size_t i = 0; i < shown.size(); ++i) {
        // Checked before \x, so the text \\x41 decodes to \x41 rather than to a backslash followed
        // by 'A'.
        if (shown[i] == '\\' && i + 1 < shown.size() && shown[i + 1] == '\\') {
            out.push_back('\\');
            ++i;
        } else if (shown[i] == '\\' && i + 3 < shown.size() && shown[i + 1] == 'x' &&
                   hexValue(shown[i + 2]) >= 0 && hexValue(shown[i + 3]) >= 0) {
            // Either case of hex digit works: \x1B and \x1b both give byte 27.
            out.push_back(static_cast<char>(hexValue(shown[i + 2]) * 16 + hexValue(shown[i + 3])));
            i += 3;
        } else {
            out.push_back(shown[i]);
        }
    }
    return out;
}

bool isValidUtf8(std::string_view text) {
    return QUtf8StringView(text.data(), static_cast<qsizetype>(text.size())).isValidUtf8();
}

} // namespace selvarin::cli
