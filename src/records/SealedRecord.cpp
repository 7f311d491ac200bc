/*
 * Seals JSON records by serializing them to compact UTF-8 text and passing the bytes to the
 * engine's in-memory container, and opens them the reverse way with strict parsing. The text forms
 * wrap the container in Base64 for preferences entries. The file forms write through the engine's
 * atomic writer and read with its input file. parseUnsealedBase64 stands apart: it reads Base64 of
 * plain JSON and needs no passphrase.
 */
#include "SealedRecord.h"

#include "PreferencesStore.h"

#include "engine/base/EngineError.h"
#include "engine/files/SafeFile.h"
#include "engine/format/MemoryContainer.h"

#include <nlohmann/json.hpp>

#include <QByteArray>

namespace selvarin::records {

namespace {

Json parseJson(std::span<const std::uint8_t> text) {
    try {
        // Strict parsing also refuses malformed UTF-8.
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& error) {
        // The library's parse error is turned into an engine error type, with its message kept.
        throw engine::GeneralError(std::string("Record is not valid JSON: ") + error.what());
    }
}

std::optional<QByteArray> decodeBase64(const QString& text) {
    // Strict decoding refuses any character outside Base64; characters that toLatin1 cannot
    // represent become '?', which is refused as well.
    auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) {
        return std::nullopt;
    }
    return *decoded;
}

std::span<const std::uint8_t> bytesOf(const QByteArray& bytes) {
    // A view of the array's bytes without a copy, valid only while that array lives.
    return {reinterpret_cast<const std::uint8_t*>(bytes.constData()),
            static_cast<std::size_t>(bytes.size())};
}

} // namespace

std::vector<std::uint8_t> SealedRecord::seal(const Json& record, std::string_view passphrase) {
    // dump() with no indent gives the most compact text, and non-ASCII characters stay as UTF-8.
    const std::string text = record.dump();
    return engine::MemoryContainer::seal(
        std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), passphrase);
}

Json SealedRecord::open(std::span<const std::uint8_t> container, std::string_view passphrase) {
    const std::vector<std::uint8_t> text = engine::MemoryContainer::open(container, passphrase);
    return parseJson(text);
}

QString SealedRecord::sealText(const Json& record, std::string_view passphrase) {
    const std::vector<std::uint8_t> container = seal(record, passphrase);
    const QByteArray bytes(reinterpret_cast<const char*>(container.data()),
                           static_cast<qsizetype>(container.size()));
    // Base64 output is pure ASCII, so the Latin-1 conversion keeps it exact.
    return QString::fromLatin1(bytes.toBase64());
}

Json SealedRecord::openText(const QString& text, std::string_view passphrase) {
    const std::optional<QByteArray> container = decodeBase64(text);
    if (!container) {
        throw engine::FormatError("Record is not valid Base64");
    }
    return open(bytesOf(*container), passphrase);
}

void SealedRecord::sealIntoPreferences(PreferencesStore& store, const QString& key,
                                       const Json& record, std::string_view passphrase) {
    store.setString(key, sealText(record, passphrase));
}

std::optional<Json> SealedRecord::openFromPreferences(const PreferencesStore& store,
                                                      const QString& key,
                                                      std::string_view passphrase) {
    const std::optional<QString> text = store.getString(key);
    // An empty entry is treated like a missing one rather than as a failed opening.
    if (!text || text->isEmpty()) {
        return std::nullopt;
    }
    return openText(*text, passphrase);
}

void SealedRecord::sealIntoFile(const QString& path, const Json& record,
                                std::string_view passphrase) {
    const std::string target = path.toStdString();
    engine::writeFileAtomically(target, seal(record, passphrase), target + ".encrypting");
}

std::optional<Json> SealedRecord::openFile(const QString& path, std::string_view passphrase) {
    std::vector<std::uint8_t> bytes;
    try {
        engine::InputFile file(path.toStdString());
        // The buffer is sized from the file's length at opening; a shorter read means the file
        // shrank meanwhile, and it is reported rather than opened in part.
        bytes.resize(static_cast<std::size_t>(file.size()));
        if (file.read(bytes) != bytes.size()) {
            throw engine::FileSystemError("Record file changed while it was read",
                                          path.toStdString());
        }
    } catch (const engine::FileSystemError& error) {
        // Only the missing-file case, recognized by its message text, becomes nullopt; every other
        // file error propagates.
        if (error.message() == "Input file does not exist") {
            return std::nullopt;
        }
        throw;
    }
    return open(bytes, passphrase);
}

std::optional<Json> SealedRecord::parseUnsealedBase64(const QString& text) {
    const std::optional<QByteArray> decoded = decodeBase64(text);
    if (!decoded) {
        return std::nullopt;
    }
    try {
        Json record = parseJson(bytesOf(*decoded));
        // Only a JSON object counts; an array or a scalar such as 42 gives nullopt, as does text
        // that fails to parse or Base64 that does not decode.
        if (record.is_object()) {
            return record;
        }
    } catch (const engine::EngineError&) {
    }
    return std::nullopt;
}

} // namespace selvarin::records
