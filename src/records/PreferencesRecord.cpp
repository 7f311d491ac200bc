/*
 * Keeps one sealed JSON record in a preferences entry. read and change run inside
 * PreferencesStore's callbacks, and both go through readFrom, which first opens the sealed text
 * and then tries the earlier form. If both fail, readFrom saves a copy of the damaged text and
 * throws. Because it throws inside the change callback before setString, a damaged value is never
 * replaced. change returns what is stored afterwards: the new record, the unchanged one, or a null
 * Json when the entry is absent and stays so.
 */
#include "PreferencesRecord.h"

#include "PreferencesStore.h"

#include "engine/base/EngineError.h"
#include "engine/crypto/Crypto.h"
#include "engine/files/FileModes.h"
#include "engine/files/SafeFile.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QFileInfo>

namespace selvarin::records {

namespace {

std::vector<std::uint8_t> bytesOf(const QByteArray& bytes) {
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            reinterpret_cast<const std::uint8_t*>(bytes.constData()) + bytes.size()};
}

} // namespace

PreferencesRecord::PreferencesRecord(PreferencesStore& store, QString key, std::string passphrase,
                                     std::string description, EarlierForm earlierForm)
    : m_store(store)
    , m_key(std::move(key))
    , m_passphrase(std::move(passphrase))
    , m_description(std::move(description))
    , m_earlierForm(std::move(earlierForm)) {}

QString PreferencesRecord::backupPathFor(const QString& damagedText) const {
    const std::vector<std::uint8_t> text = bytesOf(damagedText.toUtf8());
    const auto digest = engine::crypto::sha256(text);
    // The first 8 digest bytes give 16 hex digits, so the same damaged text always maps to the
    // same backup name.
    const QByteArray hex =
        QByteArray(reinterpret_cast<const char*>(digest.data()), 8).toHex(); // 16 digits
    return m_store.fileName() + QLatin1Char('.') + m_key + QLatin1Char('.') +
           QString::fromLatin1(hex) + QStringLiteral(".damaged");
}

void PreferencesRecord::refuseDamaged(const QString& text, const std::exception& cause) const {
    const QString backup = backupPathFor(text);
    std::string kept = " (a copy is in " + backup.toStdString() + ")";
    // If a backup of this exact text already exists, it is not written again, and the message
    // still points to it.
    if (!QFileInfo::exists(backup)) {
        try {
            const std::string path = backup.toStdString();
            // Written under a temporary name carrying the pid, so a half-written copy never
            // appears under the backup's own name.
            engine::writeFileAtomically(path, bytesOf(text.toUtf8()),
                                        path + ".writing-" +
                                            std::to_string(QCoreApplication::applicationPid()));
            // A failure to narrow the mode is ignored; the copy is kept even if it stays wider.
            static_cast<void>(engine::setFileMode(path, 0600));
        } catch (const std::exception&) {
            // A failure while saving only changes the note; the thrown error still names the
            // original cause.
            kept = " (no copy could be saved beside it)";
        }
    }
    throw engine::FileSystemError("The " + m_description + " in the preferences file cannot be " +
                                      "read (" + engine::errorText(cause) +
                                      "); it is kept as it is and nothing was written" + kept,
                                  m_store.fileName().toStdString());
}

std::optional<Json> PreferencesRecord::readFrom(const PreferencesValues& values) const {
    const std::optional<QString> text = values.getString(m_key);
    // An empty text counts as absent and is never opened, so it cannot be taken for damage.
    if (!text || text->isEmpty()) {
        return std::nullopt;
    }
    try {
        return SealedRecord::openText(*text, m_passphrase);
    } catch (const std::exception& error) {
        if (m_earlierForm) {
            if (std::optional<Json> earlier = m_earlierForm(*text)) {
                return earlier;
            }
        }
        // refuseDamaged never returns, so control cannot fall off the end of the function.
        refuseDamaged(*text, error);
    }
}

std::optional<Json> PreferencesRecord::read() const {
    std::optional<Json> record;
    // Parsed inside the callback, while the store's shared lock and snapshot are held.
    m_store.read([&](const PreferencesValues& values) { record = readFrom(values); });
    return record;
}

Json PreferencesRecord::change(const Change& apply, const std::function<void()>& afterWrite) {
    Json result;
    m_store.change(
        [&](PreferencesValues& values) {
            // Read again under the exclusive lock, so apply starts from the value stored now
            // rather than from an earlier read.
            const std::optional<Json> stored = readFrom(values);
            std::optional<Json> changed = apply(stored);
            if (changed) {
                values.setString(m_key, SealedRecord::sealText(*changed, m_passphrase));
                result = std::move(*changed);
            } else {
                // Nothing is set, so the values stay unchanged and the store leaves the file as it
                // is.
                result = stored.value_or(Json());
            }
        },
        afterWrite);
    return result;
}

} // namespace selvarin::records
