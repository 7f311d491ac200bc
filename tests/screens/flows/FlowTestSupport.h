/*
 * Small helpers shared by the flow tests: converting a path to QString, checking that a path
 * exists, reading a file's bytes as a string, and building a real encrypted container under a
 * chosen name with the engine.
 */
#pragma once

#include "support/ScriptedPrompts.h"
#include "support/TestFiles.h"

#include "engine/format/AdvancedEncryptionService.h"

#include <QObject>
#include <QString>

#include <filesystem>
#include <string>

namespace selvarin::testing {

inline QString qpath(const std::string& path) {
    return QString::fromStdString(path);
}

inline bool exists(const QString& path) {
    return std::filesystem::exists(path.toStdString());
}

// The file's bytes are copied unchanged into a std::string, so binary content survives.
inline std::string contentOf(const QString& path) {
    const Bytes bytes = readFile(path.toStdString());
    return {bytes.begin(), bytes.end()};
}

// A container of text under key, at path (the plain file is not kept).
inline QString makeContainer(const std::string& path, const std::string& text,
                             const std::string& key) {
    // The text is written to a side file, because encryptFile works from a file on disk.
    const std::string plain = path + ".plain";
    writeFile(plain, text);
    const std::string made = engine::AdvancedEncryptionService::encryptFile(plain, {}, key);
    // Renaming the output to the requested path lets a test choose any name, even one with no
    // encrypted ending.
    std::filesystem::rename(made, path);
    std::filesystem::remove(plain);
    return qpath(path);
}

} // namespace selvarin::testing
