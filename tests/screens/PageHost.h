#pragma once

#include "support/ScriptedPrompts.h"
#include "ui/MessageBar.h"
#include "ui/Navigator.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

namespace selvarin::testing {

// A window with the navigator (a home page at the bottom) and the message bar, as the
// application has them, shown on the offscreen platform.
class PageHost final {
public:
    PageHost() {
        window.resize(800, 600);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new ui::Navigator(&window);
        layout->addWidget(navigator);
        messageBar = new ui::MessageBar(&window);
        auto* home = new QLabel(QStringLiteral("home"));
        home->setObjectName(QStringLiteral("home"));
        navigator->push(home);
        window.show();
    }

    QWidget window;
    ui::Navigator* navigator = nullptr;
    ui::MessageBar* messageBar = nullptr;
};

// The visible widget of that name and type under root, or null. A redrawn screen keeps its old
// body (hidden) until the event loop deletes it.
template <typename T = QWidget> T* visible(const QObject* root, const QString& name) {
    for (T* widget : root->findChildren<T*>(name)) {
        if (widget->isVisible()) {
            return widget;
        }
    }
    return nullptr;
}

// Waits for the widget to show up, for a dialog that a flow opens; null when it does not.
template <typename T>
T* waitForVisible(const QObject* root, const QString& name, int timeoutMs = 5000) {
    T* found = nullptr;
    const bool shown = QTest::qWaitFor(
        [&] {
            found = visible<T>(root, name);
            return found != nullptr;
        },
        timeoutMs);
    return shown ? found : nullptr;
}

inline QString labelText(const QObject* root, const QString& name) {
    const QLabel* label = visible<QLabel>(root, name);
    return label ? label->text() : QStringLiteral("(absent)");
}

} // namespace selvarin::testing
