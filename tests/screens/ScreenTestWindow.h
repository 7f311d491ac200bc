/*
 * Helpers for screen tests: a shown window with a navigator holding one label page and a message
 * bar, and a lookup of a visible top-level dialog by object name. waitForDialog keeps processing
 * events while it polls that lookup, for up to 20 seconds.
 */
#pragma once

#include "support/Eventually.h"
#include "ui/MessageBar.h"
#include "ui/Navigator.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

namespace selvarin::testing {

// A window like the application's: a navigator with one page and the message bar.
class ScreenTestWindow final {
public:
    // The navigator starts without a parent; adding it to the layout puts it into the window.
    ScreenTestWindow() {
        auto* layout = new QVBoxLayout(&window);
        navigator = new ui::Navigator;
        page = new QLabel(QStringLiteral("page"));
        navigator->push(page);
        layout->addWidget(navigator);
        messageBar = new ui::MessageBar(&window);
        window.resize(800, 600);
        window.show();
    }

    QWidget window;
    ui::Navigator* navigator;
    QLabel* page;
    ui::MessageBar* messageBar;
};

// The first visible top-level widget with that name decides the result: null when there is none,
// or when that widget is not a QDialog.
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
    // QTest::qWaitFor keeps processing events between checks, so a dialog opened by a queued call
    // can appear.
    if (!QTest::qWaitFor([&] { return (found = visibleDialog(name)) != nullptr; }, 20'000)) {
        return nullptr;
    }
    return found;
}

} // namespace selvarin::testing
