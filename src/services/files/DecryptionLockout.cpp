/*
 * Counts wrong keys in a stored preference and blocks decryption once the count reaches the
 * maximum. The block lasts until the block time has passed since the stored time of the last
 * failure. The count is cached in the object, and every change to it is written through to the
 * store.
 */
#include "services/files/DecryptionLockout.h"

#include "records/PreferenceKeys.h"
#include "records/PreferencesStore.h"

namespace selvarin::services {

namespace keys = records::keys;

DecryptionLockout::DecryptionLockout(records::PreferencesStore& store,
                                     std::chrono::milliseconds block)
    : m_store(store)
    , m_blockMs(block.count())
    , m_count(static_cast<int>(m_store.getInt(keys::decryptionFailedAttempts)
                                   .value_or(keys::decryptionFailedAttemptsDefault))) {}

std::optional<qint64> DecryptionLockout::blockedMinutes(qint64 nowMs) {
    const std::optional<qint64> failureTime = m_store.getInt(keys::lastDecryptionFailureTime);
    // Without a stored failure time, no block applies, whatever the count.
    if (!failureTime || m_count < maxAttempts) {
        return std::nullopt;
    }
    qint64 elapsed = nowMs - *failureTime;
    if (elapsed < 0) {
        // The clock was set back: the block would otherwise last until it catches up. It counts
        // from now instead, for the whole block.
        m_store.setInt(keys::lastDecryptionFailureTime, nowMs);
        elapsed = 0;
    }
    if (elapsed < m_blockMs) {
        // Rounds up. With a block of 300000 ms and 61000 ms elapsed, 239000 ms remain, and (239000
        // + 59999) / 60000 gives 4.
        return (m_blockMs - elapsed + 59'999) / 60'000;
    }
    // Expired: the count drops to zero. The old failure time stays stored, but it does not block
    // while the count is below the maximum.
    reset();
    return std::nullopt;
}

int DecryptionLockout::recordFailure(qint64 nowMs) {
    ++m_count;
    m_store.setInt(keys::decryptionFailedAttempts, m_count);
    m_store.setInt(keys::lastDecryptionFailureTime, nowMs);
    return m_count;
}

void DecryptionLockout::reset() {
    m_store.setInt(keys::decryptionFailedAttempts, 0);
    m_count = 0;
}

QString DecryptionLockout::blockedText(qint64 minutes) {
    return QStringLiteral("Access blocked. Please wait %1 minute(s) before trying again.")
        .arg(minutes);
}

} // namespace selvarin::services
