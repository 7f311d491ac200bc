/*
 * Drives gallery scenes on a GalleryStage with real key presses and checks how the screens behave
 * from the keyboard. One test reads the home window's shortcut tooltips, opens the encryption flow
 * with Ctrl+E and checks that further main-window shortcuts open nothing while that dialog is up.
 * The other walks every scene and collects each visible button with neither text nor accessible
 * name, and each dialog that Escape fails to close, then reports them together.
 */
#include "gallery/ScreenGallery.h"
#include "support/Eventually.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QTest>

#include <gtest/gtest.h>

using selvarin::testing::afterPostedEvents;
using selvarin::testing::GalleryStage;
using selvarin::testing::Scene;

namespace {

// Throws rather than returning a fallback, so a renamed scene fails the test instead of checking
// the wrong screen.
const Scene& sceneNamed(const std::vector<Scene>& scenes, const QString& name) {
    for (const Scene& scene : scenes) {
        if (scene.name == name) {
            return scene;
        }
    }
    throw std::runtime_error("no scene " + name.toStdString());
}

// Only visible top-level dialogs count, and the tests detect a dialog opening or closing by the
// size of this list.
std::vector<QDialog*> visibleDialogs() {
    std::vector<QDialog*> dialogs;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(widget);
            dialog != nullptr && dialog->isVisible()) {
            dialogs.push_back(dialog);
        }
    }
    return dialogs;
}

// Activates the window and waits for it first, so the key goes to it and not to whatever had
// focus.
void press(QWidget& window, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(window.windowHandle(), key, modifiers);
}

} // namespace

TEST(Keyboard, HomeShortcutsAreShownAndDoNothingBehindADialog) {
    const std::vector<Scene> scenes = selvarin::testing::galleryScenes();
    GalleryStage stage(QSize(800, 600));
    sceneNamed(scenes, QStringLiteral("home")).show(stage);
    stage.settle();
    const struct {
        const char* button;
        Qt::Key key;
        const char* shown;
    } shortcuts[] = {
        {"encryptFileButton", Qt::Key_E, "Ctrl+E"},
        {"decryptFileButton", Qt::Key_D, "Ctrl+D"},
        {"loginHistoryButton", Qt::Key_L, "Ctrl+L"},
        {"hiddenFilesButton", Qt::Key_H, "Ctrl+H"},
        {"encryptedFilesButton", Qt::Key_F, "Ctrl+F"},
        {"autoEncryptionButton", Qt::Key_U, "Ctrl+U"},
    };
    for (const auto& shortcut : shortcuts) {
        auto* button = stage.window().findChild<QAbstractButton*>(shortcut.button);
        ASSERT_NE(button, nullptr) << shortcut.button;
        EXPECT_TRUE(button->toolTip().contains(QLatin1String(shortcut.shown)))
            << shortcut.button << ": " << button->toolTip().toStdString();
    }

    ASSERT_TRUE(visibleDialogs().empty());
    press(stage.window(), Qt::Key_E, Qt::ControlModifier);
    // Polls for up to 10 seconds until exactly one dialog shows.
    ASSERT_TRUE(QTest::qWaitFor([] { return visibleDialogs().size() == 1; }, 10'000))
        << "Ctrl+E starts encrypting with its first dialog";
    QDialog* first = visibleDialogs().front();
    // The main window's keys, while the dialog is open over it.
    QTest::keyClick(stage.window().windowHandle(), Qt::Key_D, Qt::ControlModifier);
    QTest::keyClick(stage.window().windowHandle(), Qt::Key_L, Qt::ControlModifier);
    ASSERT_TRUE(afterPostedEvents());
    // Still one dialog, and the same one, so neither shortcut opened a dialog or replaced it.
    ASSERT_EQ(visibleDialogs().size(), 1U);
    EXPECT_EQ(visibleDialogs().front(), first);
}

TEST(Keyboard, EscapeClosesEveryQuestionAndEveryIconButtonHasAName) {
    QStringList problems;
    for (const Scene& scene : selvarin::testing::galleryScenes()) {
        GalleryStage stage(QSize(800, 600));
        QWidget* top = scene.show(stage);
        stage.settle();
        ASSERT_NE(top, nullptr) << scene.name.toStdString();
        // When the scene is the main window itself, it is the only root. Otherwise both the main
        // window and the scene's window are searched.
        const std::vector<QWidget*> roots = top == &stage.window()
                                                ? std::vector<QWidget*>{top}
                                                : std::vector<QWidget*>{&stage.window(), top};
        for (QWidget* root : roots) {
            for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
                // A button is counted only under its own window, so it is not reported once per
                // root.
                if (button->isVisible() && button->window() == root && button->text().isEmpty() &&
                    button->accessibleName().isEmpty()) {
                    problems << scene.name + QStringLiteral(": a button without a name: ") +
                                    button->objectName();
                }
            }
        }
        // Progress shows work under way; it is not a question to dismiss.
        if (top == &stage.window() || scene.name == QLatin1String("progress")) {
            continue;
        }
        press(*top, Qt::Key_Escape);
        if (!QTest::qWaitFor([&] { return visibleDialogs().empty(); }, 5'000)) {
            problems << scene.name + QStringLiteral(": Escape left the dialog open");
        }
    }
    // Problems from all scenes are gathered and reported in one failure.
    EXPECT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
}
