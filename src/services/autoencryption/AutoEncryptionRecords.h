#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace selvarin::records {
class PreferencesStore;
}

namespace selvarin::services {

// What the auto-encryption configuration record holds.
struct AutoEncryptionConfig {
    QStringList folders;                                 // in the order they were added
    std::vector<std::pair<QString, QString>> folderKeys; // folder -> key, in the order added
    bool isRunning = false;
    bool deleteOriginal = false;
    bool encryptExistingFiles = false;

    friend bool operator==(const AutoEncryptionConfig&, const AutoEncryptionConfig&) = default;
};

// The auto-encryption service's two stored records: its configuration, sealed in the
// preferences, and its log of plain lines. Every change is one read-modify-write of what is
// stored at that moment, so changes made meanwhile by another process or screen are kept. A
// stored value that cannot be read is never written over: the change fails and a copy of the
// value is kept beside the preferences file. Blocking; callers run these on the records worker.
class AutoEncryptionRecords final {
public:
    explicit AutoEncryptionRecords(records::PreferencesStore& store)
        : m_store(store) {}

    // nullopt when nothing (or empty text) is stored; fails when the record cannot be opened.
    [[nodiscard]] std::optional<AutoEncryptionConfig> loadConfig() const;
    // Applies apply to the stored configuration (the defaults when none is stored) and stores
    // the result; answers it. apply answers false when it changed nothing: nothing is written.
    AutoEncryptionConfig changeConfig(const std::function<bool(AutoEncryptionConfig&)>& apply);

    // Appends entries and keeps the newest `capacity` of them. Fails, and appends nothing,
    // when the stored log is not a list of text.
    void appendLog(const QStringList& entries, int capacity);
    // Fails when the stored log is not a list of text.
    [[nodiscard]] QStringList logs() const;
    void clearLogs();

private:
    records::PreferencesStore& m_store;
};

} // namespace selvarin::services
