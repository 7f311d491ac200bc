#pragma once

#include "support/Eventually.h"
#include "support/ScriptedPrompts.h"
#include "ui/MessageBar.h"
#include "ui/Navigator.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <optional>

namespace selvarin::testing {

// A window like the application's, shown on the offscreen platform: the navigator with one page
// at the bottom (a label named "home") and the message bar.
class PageHost final {
public:
    PageHost() {
        window.resize(800, 600);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        navigator = new ui::Navigator(&window);
        layout->addWidget(navigator);
        messageBar = new ui::MessageBar(&window);
        page = new QLabel(QStringLiteral("home"));
        page->setObjectName(QStringLiteral("home"));
        navigator->push(page);
        window.show();
    }

    // A press on the window beside any dialog, sent through the window system as a real pointer
    // press would be (a press sent straight to a widget skips what the window system does).
    void clickOutside() {
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(20, 20));
    }

    QWidget window;
    ui::Navigator* navigator = nullptr;
    ui::MessageBar* messageBar = nullptr;
    QLabel* page = nullptr;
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
template <typename T> T* waitForVisible(const QObject* root, const QString& name) {
    T* found = nullptr;
    const bool shown = eventually([&] {
        found = visible<T>(root, name);
        return found != nullptr;
    });
    return shown ? found : nullptr;
}

inline QString labelText(const QObject* root, const QString& name) {
    const QLabel* label = visible<QLabel>(root, name);
    return label ? label->text() : QStringLiteral("(absent)");
}

// A left click on widget (at its middle, or at a point of its own), sent to its window through
// the window system, so that Qt's own handling (modal blocking, the dialog barrier) applies as to
// a real pointer.
inline void clickThroughWindow(QWidget* widget, std::optional<QPoint> at = std::nullopt) {
    QWidget* window = widget->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                      widget->mapTo(window, at.value_or(widget->rect().center())));
}

// The visible top-level dialog of that name, or null.
inline QDialog* visibleDialog(const QString& name) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->objectName() == name && widget->isVisible()) {
            return qobject_cast<QDialog*>(widget);
        }
    }
    return nullptr;
}

inline QDialog* waitForDialog(const QString& name) {
    QDialog* found = nullptr;
    if (!eventually([&] { return (found = visibleDialog(name)) != nullptr; })) {
        return nullptr;
    }
    return found;
}

} // namespace selvarin::testing
