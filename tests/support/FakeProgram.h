/*
 * Writes a shell script into a fake-bin folder under the given TempDir and puts that folder first
 * on PATH, so a command looked up by that name finds the script. The destructor restores the PATH
 * saved at construction, and copying is deleted so that restore happens once.
 */
#pragma once

#include "support/TestFiles.h"

#include <QByteArray>
#include <QtGlobal>

#include <filesystem>
#include <string>

namespace selvarin::testing {

// Puts a shell script under the given name first on PATH for the object's life.
class FakeProgram final {
public:
    FakeProgram(const TempDir& dir, const std::string& name, const std::string& script)
        : m_oldPath(qgetenv("PATH")) {
        const std::filesystem::path bin = dir.path() / "fake-bin";
        std::filesystem::create_directories(bin);
        writeFile((bin / name).string(), "#!/bin/sh\n" + script + "\n");
        // Setting owner_all replaces the file's permissions, which makes the script executable by
        // its owner.
        std::filesystem::permissions(bin / name, std::filesystem::perms::owner_all);
        qputenv("PATH", QByteArray::fromStdString(bin.string()) + ":" + m_oldPath);
    }
    ~FakeProgram() { qputenv("PATH", m_oldPath); }
    FakeProgram(const FakeProgram&) = delete;
    FakeProgram& operator=(const FakeProgram&) = delete;

private:
    QByteArray m_oldPath;
};

} // namespace selvarin::testing
