#pragma once

#include "SealedRecord.h"

#include <QString>

#include <functional>
#include <optional>
#include <string>

namespace selvarin::records {

class PreferencesStore;
class PreferencesValues;

// A sealed record kept in one preferences entry. A change is one read-modify-write under the
// store's exclusive lock, starting from the value stored at that moment. A value that is
// present but cannot be opened is never written over: every change of it fails, and one copy
// of each distinct damaged value is kept beside the preferences file so that it can be
// recovered by hand.
class PreferencesRecord final {
public:
    // An earlier form of the record, read when the value does not open as a sealed record;
    // nullopt when the text is not that form either.
    using EarlierForm = std::function<std::optional<Json>(const QString& text)>;
    // Gets the stored record (nullopt when absent) and answers the record to store, or nullopt
    // to leave it as it is.
    using Change = std::function<std::optional<Json>(const std::optional<Json>& stored)>;

    // description names the record in errors ("hidden files registry").
    PreferencesRecord(PreferencesStore& store, QString key, std::string passphrase,
                      std::string description, EarlierForm earlierForm = {});

    // nullopt when absent or empty text. Fails with a FileSystemError naming the preferences
    // file when the value cannot be opened (its copy kept first).
    [[nodiscard]] std::optional<Json> read() const;
    // The record as stored after the change. Fails like read() on a damaged value, and with
    // the store's errors; the stored value then stays as it was. afterWrite as in
    // PreferencesStore::change.
    Json change(const Change& apply, const std::function<void()>& afterWrite = {});

    // The same, on a reading or change the caller already holds (for a change of several
    // entries at once).
    [[nodiscard]] std::optional<Json> readFrom(const PreferencesValues& values) const;

    // "{preferences file}.{key}.{16 hex digits of the value's SHA-256}.damaged"
    [[nodiscard]] QString backupPathFor(const QString& damagedText) const;

private:
    [[noreturn]] void refuseDamaged(const QString& text, const std::exception& cause) const;

    PreferencesStore& m_store;
    QString m_key;
    std::string m_passphrase;
    std::string m_description;
    EarlierForm m_earlierForm;
};

} // namespace selvarin::records
