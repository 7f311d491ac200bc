#pragma once

#include <nlohmann/json_fwd.hpp>

#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace selvarin::records {

class PreferencesStore;

// Records keep the order in which their members were inserted.
using Json = nlohmann::ordered_json;

// A JSON document kept encrypted in the container format under a passphrase of its kind: as
// Base64 text in a preferences entry, or as a container file. Sealing and opening happen in
// memory; no plain copy of a record reaches the disk.
class SealedRecord final {
public:
    SealedRecord() = delete;

    [[nodiscard]] static std::vector<std::uint8_t> seal(const Json& record,
                                                        std::string_view passphrase);
    // Fails with the engine's errors, or a GeneralError for text that is not UTF-8 JSON.
    [[nodiscard]] static Json open(std::span<const std::uint8_t> container,
                                   std::string_view passphrase);

    // The Base64 text of a sealed record, as preferences entries keep it.
    [[nodiscard]] static QString sealText(const Json& record, std::string_view passphrase);
    // Fails when the text is not Base64 or does not open.
    [[nodiscard]] static Json openText(const QString& text, std::string_view passphrase);

    static void sealIntoPreferences(PreferencesStore& store, const QString& key, const Json& record,
                                    std::string_view passphrase);
    // nullopt when the entry is absent (or empty text); fails when it cannot be opened.
    [[nodiscard]] static std::optional<Json> openFromPreferences(const PreferencesStore& store,
                                                                 const QString& key,
                                                                 std::string_view passphrase);

    // Replaces the file through "{path}.encrypting"; the previous file stays on failure.
    static void sealIntoFile(const QString& path, const Json& record, std::string_view passphrase);
    // nullopt when there is no file; fails when it cannot be read or opened.
    [[nodiscard]] static std::optional<Json> openFile(const QString& path,
                                                      std::string_view passphrase);

    // The earlier unsealed form: Base64 of the UTF-8 JSON text itself. nullopt when the text is
    // not that.
    [[nodiscard]] static std::optional<Json> parseUnsealedBase64(const QString& text);
};

} // namespace selvarin::records
