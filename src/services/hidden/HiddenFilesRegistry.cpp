/*
 * Converts the hidden-files registry between a list of stored-to-original path pairs and the JSON
 * object kept in a sealed preferences record, and runs every read and change through a
 * PreferencesRecord built fresh for each call. read and change both convert with toMap, so a
 * malformed record raises an error instead of being treated as empty, and change always hands back
 * a fully rewritten object. removeEntries is built as one change; originalIn only searches a map
 * that was already read.
 */
#include "services/hidden/HiddenFilesRegistry.h"

#include "engine/base/Console.h"
#include "engine/base/EngineError.h"
#include "records/PreferenceKeys.h"
#include "records/PreferencesRecord.h"
#include "records/PreferencesStore.h"
#include "records/RecordPassphrases.h"
#include "records/SealedRecord.h"

#include <nlohmann/json.hpp>

namespace selvarin::services {

using engine::GeneralError;
using records::Json;
using records::SealedRecord;

namespace {

// Rejects anything but an object whose values are all strings; one bad entry fails the whole read,
// so no partial registry is ever returned.
HiddenFilesMap toMap(const Json& record) {
    if (!record.is_object()) {
        throw GeneralError("Hidden files registry is not a JSON object");
    }
    HiddenFilesMap registry;
    for (const auto& [stored, original] : record.items()) {
        if (!original.is_string()) {
            throw GeneralError("Hidden files registry entry is not text");
        }
        registry.emplace_back(QString::fromStdString(stored),
                              QString::fromStdString(original.get<std::string>()));
    }
    return registry;
}

// Keys are stored paths, so two pairs with the same stored path collapse into one key, and the
// later pair's original wins.
Json toRecord(const HiddenFilesMap& registry) {
    Json record = Json::object();
    for (const auto& [stored, original] : registry) {
        record[stored.toStdString()] = original.toStdString();
    }
    return record;
}

records::PreferencesRecord registryRecord(records::PreferencesStore& store) {
    // The earlier form kept the registry unsealed.
    return records::PreferencesRecord(
        store, records::keys::hiddenFilesConfig, std::string(records::passphrases::hiddenFiles),
        "hidden files registry",
        [](const QString& text) { return SealedRecord::parseUnsealedBase64(text); });
}

} // namespace

HiddenFilesMap HiddenFilesRegistry::read() const {
    const std::optional<Json> record = registryRecord(m_store).read();
    return record ? toMap(*record) : HiddenFilesMap{};
}

void HiddenFilesRegistry::change(const std::function<void(HiddenFilesMap&)>& change,
                                 const std::function<void()>& afterWrite) {
    registryRecord(m_store).change(
        [&](const std::optional<Json>& stored) -> std::optional<Json> {
            // A missing record starts from an empty list; a damaged one throws here, before change
            // runs and before any record is returned.
            HiddenFilesMap registry = stored ? toMap(*stored) : HiddenFilesMap{};
            change(registry);
            return toRecord(registry);
        },
        afterWrite);
}

void HiddenFilesRegistry::removeEntries(const QSet<QString>& storedPaths) {
    try {
        change([&](HiddenFilesMap& registry) {
            // Drops every pair whose stored path is in the set, duplicates included; paths in the
            // set that have no entry are ignored.
            std::erase_if(registry, [&](const auto& e) { return storedPaths.contains(e.first); });
        });
    } catch (const std::exception& error) {
        printLine(std::string("Error removing from hidden files") + ": " +
                  engine::errorText(error));
        throw;
    }
}

// Linear search; when stored paths repeat, the first pair wins.
QString HiddenFilesRegistry::originalIn(const HiddenFilesMap& registry, const QString& storedPath) {
    const auto entry = std::find_if(registry.begin(), registry.end(),
                                    [&](const auto& e) { return e.first == storedPath; });
    if (entry == registry.end()) {
        throw GeneralError("Original file path not found in mapping");
    }
    return entry->second;
}

} // namespace selvarin::services
