#pragma once

#include <QString>

#include <functional>

class QIcon;
class QLayout;
class QObject;
class QToolButton;
class QVBoxLayout;

namespace selvarin::screens {

// The auto-encryption page's controls as the watching state shows them: the status line and the
// buttons that set up, add, start or stop, open the log and encrypt the existing files.
namespace watchControls {

// What each button starts.
struct Actions {
    std::function<void()> setup;
    std::function<void()> addFolder;
    std::function<void()> toggle;
    std::function<void()> viewLogs;
    std::function<void()> encryptExisting;
};

// A button of the page's bar, named by its tooltip for assistive tools.
[[nodiscard]] QToolButton* barButton(const QString& objectName, const QIcon& icon,
                                     const QString& toolTip);

// "Status: Active" with its sign, or "Inactive".
[[nodiscard]] QLayout* statusLine(bool running);

// Adds the buttons that fit the state to layout; their clicks reach actions through receiver,
// so they stop with it.
void addButtons(QVBoxLayout* layout, bool hasFolders, bool running, QObject* receiver,
                const Actions& actions);

// The text of the usage guide and of the question before the existing files are encrypted.
[[nodiscard]] QString usageGuide();
[[nodiscard]] QString encryptExistingQuestion(int folders);

} // namespace watchControls

} // namespace selvarin::screens
