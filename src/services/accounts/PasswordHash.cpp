/*
 * Builds and checks the stored password entry. makeEntry derives a PBKDF2-HMAC-SHA256 key from the
 * password's UTF-8 bytes and joins the scheme, count, salt and hash with '$'. verify splits an
 * entry, parses each field strictly, re-derives with the stored salt and count and compares the
 * two hashes. Utf8Password holds the temporary UTF-8 copy for each derivation or digest and
 * overwrites it when it goes out of scope.
 */
#include "services/accounts/PasswordHash.h"

#include "engine/crypto/Crypto.h"

#include <QByteArray>
#include <QStringList>

#include <array>
#include <optional>

namespace selvarin::services {

namespace crypto = engine::crypto;

namespace {

const QString scheme = QStringLiteral("pbkdf2-sha256");
constexpr QChar separator = QLatin1Char('$');

crypto::Bytes bytesOf(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

QByteArray toByteArray(crypto::Bytes bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())};
}

// The password's bytes are wiped once the key derivation has read them.
class Utf8Password final {
public:
    explicit Utf8Password(const QString& password)
        : m_bytes(password.toUtf8()) {}
    // Runs on every exit, including an exception thrown by the derivation, since destructors run
    // during unwinding.
    ~Utf8Password() { m_bytes.fill('\0'); }
    // Copying is deleted so this class cannot produce a second buffer that escapes the wipe.
    Utf8Password(const Utf8Password&) = delete;
    Utf8Password& operator=(const Utf8Password&) = delete;

    [[nodiscard]] crypto::Bytes view() const { return bytesOf(m_bytes); }

private:
    QByteArray m_bytes;
};

std::optional<QByteArray> strictBase64(const QString& text) {
    if (text.isEmpty()) {
        return std::nullopt;
    }
    // AbortOnBase64DecodingErrors refuses any character outside the standard alphabet instead of
    // skipping it.
    auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    // Only the form makeEntry writes counts: one hash, one spelling.
    if (QString::fromLatin1((*decoded).toBase64()) != text) {
        return std::nullopt;
    }
    return *decoded;
}

std::optional<unsigned> iterationCount(const QString& text) {
    // Nine digits at most keeps toUInt within unsigned range (999,999,999 < 2^32). A leading zero
    // is refused, so "0600000" and "0" never parse.
    if (text.isEmpty() || text.size() > 9 || text.startsWith(QLatin1Char('0'))) {
        return std::nullopt;
    }
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return std::nullopt;
        }
    }
    const unsigned count = text.toUInt();
    // The digits can still exceed the cap: "20000000" passes the loop but is above 10,000,000.
    if (count > PasswordHash::maximumIterations) {
        return std::nullopt;
    }
    return count;
}

} // namespace

QString PasswordHash::makeEntry(const QString& password) {
    std::array<std::uint8_t, saltLength> salt{};
    // The zero-filled array is overwritten by randomBytes before use.
    crypto::randomBytes(salt);
    return makeEntry(password, salt, iterations);
}

QString PasswordHash::makeEntry(const QString& password, std::span<const std::uint8_t> salt,
                                unsigned iterationCount) {
    const Utf8Password utf8(password);
    const engine::SecureBytes hash =
        crypto::pbkdf2HmacSha256(utf8.view(), salt, iterationCount, hashLength);
    // With the defaults the entry reads "pbkdf2-sha256$600000$" followed by 24 Base64 characters
    // for the 16-byte salt, a '$' and 44 characters for the 32-byte hash.
    return scheme + separator + QString::number(iterationCount) + separator +
           QString::fromLatin1(toByteArray(salt).toBase64()) + separator +
           QString::fromLatin1(toByteArray(hash.view()).toBase64());
}

bool PasswordHash::verify(const QString& password, const QString& entry) {
    const QStringList fields = entry.split(separator);
    // Base64 never contains '$', so a well-formed entry splits into exactly four fields.
    if (fields.size() != 4 || fields[0] != scheme) {
        return false;
    }
    const std::optional<unsigned> count = iterationCount(fields[1]);
    const std::optional<QByteArray> salt = strictBase64(fields[2]);
    const std::optional<QByteArray> expected = strictBase64(fields[3]);
    // The length check turns away a truncated or padded hash before the slow derivation is paid
    // for.
    if (!count || !salt || !expected || expected->size() != static_cast<qsizetype>(hashLength)) {
        return false;
    }
    const Utf8Password utf8(password);
    const engine::SecureBytes actual =
        crypto::pbkdf2HmacSha256(utf8.view(), bytesOf(*salt), *count, hashLength);
    // The derived and stored hashes are equal in length here, since the length was checked above.
    return crypto::constantTimeEqual(actual.view(), bytesOf(*expected));
}

QString PasswordHash::sha256Hex(const QString& password) {
    const Utf8Password utf8(password);
    const auto digest = crypto::sha256(utf8.view());
    // toHex writes lowercase, giving 64 characters for the 32-byte digest.
    return QString::fromLatin1(toByteArray(digest).toHex());
}

} // namespace selvarin::services
