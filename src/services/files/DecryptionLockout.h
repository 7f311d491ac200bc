#pragma once

#include <QString>
#include <QtGlobal>

#include <chrono>
#include <optional>

namespace selvarin::records {
class PreferencesStore;
}

namespace selvarin::services {

// Wrong keys tried on containers (in the decrypt flow and in the browser), counted across runs and
// starts in the preferences: three of them block decryption for a while (five minutes, as the
// program's timings give it) after the last one.
// The count is read once, when the object is made, and kept up to date with the stored entry.
// Writes throw when the store fails.
class DecryptionLockout final {
public:
    static constexpr int maxAttempts = 3;

    DecryptionLockout(records::PreferencesStore& store, std::chrono::milliseconds block);

    // The whole minutes left of a block (rounded up), or nullopt when decryption may go on; an
    // expired block is reset here.
    [[nodiscard]] std::optional<qint64> blockedMinutes(qint64 nowMs);
    [[nodiscard]] int failedAttempts() const { return m_count; }
    // Counts one wrong key, stored at once with its time; answers the new count.
    int recordFailure(qint64 nowMs);
    void reset();

    // "Access blocked. Please wait {minutes} minute(s) before trying again."
    [[nodiscard]] static QString blockedText(qint64 minutes);

private:
    records::PreferencesStore& m_store;
    qint64 m_blockMs;
    int m_count = 0;
};

} // namespace selvarin::services
