/*
 * Converts between AutoEncryptionConfig and its JSON record and keeps the plain log under its own
 * preferences key. The configuration goes through a PreferencesRecord sealed with the
 * auto-encryption passphrase. changeConfig decodes what is stored, lets the caller edit it and
 * writes it back only when the caller reports a change. The log functions read, append, trim or
 * remove the string list inside store callbacks, and storedLog refuses a value of any other type.
 */
#include "services/autoencryption/AutoEncryptionRecords.h"

#include "engine/base/EngineError.h"
#include "records/PreferenceKeys.h"
#include "records/PreferencesRecord.h"
#include "records/PreferencesStore.h"
#include "records/RecordPassphrases.h"

#include <nlohmann/json.hpp>

namespace selvarin::services {

using records::Json;
using records::PreferencesStore;
using records::PreferencesValues;

namespace {

records::PreferencesRecord configRecord(PreferencesStore& store) {
    return records::PreferencesRecord(store, records::keys::autoEncryptionConfig,
                                      std::string(records::passphrases::autoEncryption),
                                      "auto-encryption configuration");
}

// folderKeys becomes a JSON object keyed by folder, so a folder listed twice keeps only its last
// key.
Json toRecord(const AutoEncryptionConfig& config) {
    Json record = Json::object();
    record["folders"] = Json::array();
    for (const QString& folder : config.folders) {
        record["folders"].push_back(folder.toStdString());
    }
    record["folderKeys"] = Json::object();
    for (const auto& [folder, key] : config.folderKeys) {
        record["folderKeys"][folder.toStdString()] = key.toStdString();
    }
    record["isRunning"] = config.isRunning;
    record["deleteOriginal"] = config.deleteOriginal;
    record["encryptExistingFiles"] = config.encryptExistingFiles;
    return record;
}

AutoEncryptionConfig fromRecord(const Json& record) {
    if (!record.is_object()) {
        throw engine::GeneralError("Configuration record is not an object");
    }
    try {
        AutoEncryptionConfig config;
        // Missing members fall back to empty lists and false flags. A folder or key that is not
        // text, or a flag that is not boolean, throws a Json exception that is rethrown as
        // GeneralError.
        const Json folders = record.value("folders", Json::array());
        const Json keys = record.value("folderKeys", Json::object());
        for (const auto& folder : folders) {
            config.folders.push_back(QString::fromStdString(folder.get<std::string>()));
        }
        for (const auto& [folder, key] : keys.items()) {
            config.folderKeys.emplace_back(QString::fromStdString(folder),
                                           QString::fromStdString(key.get<std::string>()));
        }
        config.isRunning = record.value("isRunning", false);
        config.deleteOriginal = record.value("deleteOriginal", false);
        config.encryptExistingFiles = record.value("encryptExistingFiles", false);
        return config;
    } catch (const Json::exception& error) {
        throw engine::GeneralError(std::string("Configuration record has a wrong member: ") +
                                   error.what());
    }
}

// The log as a list of text; anything else the preferences hold under its key is damage.
QStringList storedLog(const PreferencesStore& store, const PreferencesValues& values) {
    const QVariant raw = values.raw(records::keys::autoEncryptionLog);
    const auto type = raw.typeId();
    // An absent key passes, giving an empty list; a single text value is let through to
    // getStringList along with a list.
    if (raw.isValid() && type != QMetaType::QStringList && type != QMetaType::QString) {
        throw engine::FileSystemError(
            "The auto-encryption log in the preferences file is not a list of text; it is kept "
            "as it is and nothing was written",
            store.fileName().toStdString());
    }
    return values.getStringList(records::keys::autoEncryptionLog).value_or(QStringList{});
}

} // namespace

std::optional<AutoEncryptionConfig> AutoEncryptionRecords::loadConfig() const {
    const std::optional<Json> record = configRecord(m_store).read();
    if (!record) {
        return std::nullopt;
    }
    return fromRecord(*record);
}

AutoEncryptionConfig
AutoEncryptionRecords::changeConfig(const std::function<bool(AutoEncryptionConfig&)>& apply) {
    AutoEncryptionConfig result;
    configRecord(m_store).change([&](const std::optional<Json>& stored) -> std::optional<Json> {
        // result is filled before apply runs, so a call that changes nothing still answers the
        // stored configuration.
        result = stored ? fromRecord(*stored) : AutoEncryptionConfig{};
        if (!apply(result)) {
            // nullopt tells the record to leave the stored value untouched.
            return std::nullopt;
        }
        return toRecord(result);
    });
    return result;
}

void AutoEncryptionRecords::appendLog(const QStringList& entries, int capacity) {
    m_store.change([&](PreferencesValues& values) {
        QStringList log = storedLog(m_store, values);
        log.append(entries);
        // With capacity 3, a stored log of 2 lines plus 3 new ones makes 5, and mid(2) keeps the
        // newest 3.
        if (log.size() > capacity) {
            log = log.mid(log.size() - capacity);
        }
        values.setStringList(records::keys::autoEncryptionLog, log);
    });
}

QStringList AutoEncryptionRecords::logs() const {
    QStringList log;
    // An exception from storedLog leaves the read callback and reaches the caller.
    m_store.read([&](const PreferencesValues& values) { log = storedLog(m_store, values); });
    return log;
}

void AutoEncryptionRecords::clearLogs() {
    // Removes the key without checking its type, so a log that logs() refuses can still be
    // cleared.
    m_store.remove(records::keys::autoEncryptionLog);
}

} // namespace selvarin::services
