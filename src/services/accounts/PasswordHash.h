#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <span>

namespace selvarin::services {

// The stored form of the account password: a salted, deliberately slow hash in one string,
// "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>" (standard Base64 with padding).
// Making or checking an entry takes a noticeable fraction of a second: never on the UI thread.
class PasswordHash final {
public:
    PasswordHash() = delete;

    static constexpr unsigned iterations = 600'000;
    static constexpr std::size_t saltLength = 16;
    static constexpr std::size_t hashLength = 32;
    // A stored count above this is taken for damage: checking it would hold the login for
    // minutes or hours.
    static constexpr unsigned maximumIterations = 10'000'000;

    // A fresh random salt for every entry, so equal passwords never share an entry.
    [[nodiscard]] static QString makeEntry(const QString& password);
    [[nodiscard]] static QString
    makeEntry(const QString& password, std::span<const std::uint8_t> salt, unsigned iterationCount);

    // Re-hashes with the entry's own salt and count and compares in constant time. An entry
    // that is not exactly of the stored form never verifies.
    [[nodiscard]] static bool verify(const QString& password, const QString& entry);

    // Lowercase hex SHA-256 of the UTF-8 bytes: the unsalted form the users file keeps.
    [[nodiscard]] static QString sha256Hex(const QString& password);
};

} // namespace selvarin::services
