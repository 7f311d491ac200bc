#pragma once

#include "screens/browser/EncryptedFilesBrowser.h"
#include "services/files/OpenedPlaintextFiles.h"

#include "engine/format/AdvancedEncryptionService.h"
#include "records/PreferenceKeys.h"
#include "records/PreferencesStore.h"
#include "services/autoencryption/AutoEncryptionService.h"
#include "services/hidden/HiddenFilesService.h"
#include "ui/Navigator.h"

#include "support/Eventually.h"
#include "support/PageHost.h"
#include "support/ScriptedPrompts.h"
#include "support/TaskRunner.h"
#include "support/TestFiles.h"
#include "support/TestServices.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <filesystem>

namespace selvarin::testing {

// Clicks the button through the dialog's window, as a real pointer would.
inline void click(QWidget* dialog, const char* button) {
    auto* target = dialog->findChild<QPushButton*>(button);
    ASSERT_NE(target, nullptr) << button;
    clickThroughWindow(target);
}

inline QString labelText(QWidget* dialog, const char* name) {
    auto* label = dialog->findChild<QLabel*>(name);
    return label != nullptr ? label->text() : QStringLiteral("<none>");
}

// Fresh services over a store of its own (an empty list of hand-made containers among them); a
// shown navigator for the browser's own dialogs and a scripted user for the rest.
class BrowserFixture : public ::testing::Test {
protected:
    TempDir dir;
    TempDir settings; // the store apart from dir, whose listing the tests compare
    TestServices env;
    services::AppServices& services = env.services;
    services::OpenedPlaintextFiles openedFiles;
    QWidget window;
    ui::Navigator* navigator = new ui::Navigator(&window);
    ScriptedPrompts prompts;

    explicit BrowserFixture(selvarin::services::Timings timings = testTimings())
        : env(settings.file("prefs.ini"), timings) {}

    void SetUp() override {
        (new QVBoxLayout(&window))->addWidget(navigator);
        window.resize(800, 600);
        navigator->push(new QLabel("home"));
        window.show();
    }

    [[nodiscard]] QString path(const std::string& name) const {
        return QString::fromStdString(dir.file(name));
    }

    // Writes name with content, encrypts it to name.encrypted and returns the container's path;
    // the plain file is removed unless keepOriginal.
    QString makeContainer(const std::string& name, const std::string& content,
                          const std::string& key = "right key", bool keepOriginal = false) {
        const std::string plain = dir.file(name);
        std::filesystem::create_directories(std::filesystem::path(plain).parent_path());
        writeFile(plain, content);
        const std::string container =
            engine::AdvancedEncryptionService::encryptFile(plain, {}, key);
        if (!keepOriginal) {
            std::filesystem::remove(plain);
        }
        return QString::fromStdString(container);
    }

    [[nodiscard]] static QStringList temporaryFolder() {
        return QDir(QDir::tempPath())
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    }
};

} // namespace selvarin::testing
