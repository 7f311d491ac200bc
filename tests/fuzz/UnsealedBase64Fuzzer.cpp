// The earlier unsealed form of records, Base64 of JSON text, read from arbitrary preferences text:
// never an exception, only objects accepted, and an accepted record reads back from its own
// Base64 form unchanged.
#include "FuzzCheck.h"

#include "records/SealedRecord.h"

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QString>

using namespace selvarin;
using selvarin::fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<records::Json> record = records::SealedRecord::parseUnsealedBase64(text);
    if (!record) {
        return 0;
    }
    require(record->is_object(), "a record that is no JSON object was accepted");
    const QByteArray again = QByteArray::fromStdString(record->dump()).toBase64();
    const std::optional<records::Json> reread =
        records::SealedRecord::parseUnsealedBase64(QString::fromLatin1(again));
    require(reread && *reread == *record, "a record does not read back from its own Base64 form");
    return 0;
}
