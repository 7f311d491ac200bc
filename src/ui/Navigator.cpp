/*
 * Keeps the window's pages in a stack whose current widget is the top page, and emits topChanged
 * after each change. Alongside, it holds guarded pointers to tracked dialogs, watches their show
 * and hide events and keeps a DialogBarrier over the window while any of them is visible; a press
 * on the barrier goes to the newest visible dialog. resetTo closes all dialogs before deleting
 * every page.
 */
#include "Navigator.h"

#include "ui/dialogs/DialogBarrier.h"
#include "ui/dialogs/OutsideClick.h"

#include <QEvent>
#include <QTimer>

namespace selvarin::ui {

Navigator::Navigator(QWidget* parent)
    : QStackedWidget(parent) {
    setObjectName(QStringLiteral("navigator"));
}

void Navigator::push(QWidget* page) {
    setCurrentIndex(addWidget(page));
    emit topChanged(page);
}

void Navigator::pop() {
    // With one page or none nothing happens: a depth of 3 becomes 2, but a depth of 1 stays 1.
    if (count() <= 1) {
        return;
    }
    QWidget* old = currentWidget();
    removeWidget(old);
    old->deleteLater();
    setCurrentIndex(count() - 1);
    emit topChanged(currentWidget());
}

void Navigator::replaceTop(QWidget* page) {
    QWidget* old = currentWidget();
    // The new page becomes current before the old one is removed, so the page beneath never shows
    // in between.
    setCurrentIndex(addWidget(page));
    if (old != nullptr) {
        removeWidget(old);
        old->deleteLater();
    }
    emit topChanged(page);
}

void Navigator::resetTo(QWidget* page) {
    // Dialogs close first, while the pages they were opened over still exist.
    closeDialogs();
    while (count() > 0) {
        QWidget* old = widget(0);
        removeWidget(old);
        old->deleteLater();
    }
    push(page);
}

void Navigator::track(QDialog* dialog) {
    // Entries of destroyed dialogs are null; pruning them keeps the list short, and the check
    // below keeps each dialog listed once.
    m_dialogs.removeAll(nullptr);
    if (m_dialogs.contains(dialog)) {
        return;
    }
    m_dialogs.push_back(dialog);
    if (!m_barrier && window() != nullptr) {
        // Made once, on the top-level window, and reused for every later dialog.
        m_barrier = new DialogBarrier(window());
        connect(m_barrier, &DialogBarrier::pressed, this, &Navigator::outsideClick);
    }
    dialog->installEventFilter(this);
    connect(dialog, &QObject::destroyed, this, [this] {
        // The list still holds a null pointer here; count once the destruction is over.
        QTimer::singleShot(0, this, &Navigator::updateBarrier);
    });
    updateBarrier();
}

Navigator* Navigator::of(QWidget* widget) {
    // A dialog's parent is the widget it was opened over, so the walk goes through dialogs too.
    QWidget* top = nullptr;
    for (QWidget* parent = widget; parent != nullptr; parent = parent->parentWidget()) {
        if (auto* navigator = qobject_cast<Navigator*>(parent)) {
            return navigator;
        }
        top = parent;
    }
    // When no ancestor is a Navigator, the top-most ancestor's children are searched instead.
    return top != nullptr ? top->findChild<Navigator*>() : nullptr;
}

bool Navigator::eventFilter(QObject* watched, QEvent* event) {
    // Show and hide of tracked dialogs change the count of open ones; the event is not consumed.
    if (event->type() == QEvent::Show || event->type() == QEvent::Hide) {
        updateBarrier();
    }
    return QStackedWidget::eventFilter(watched, event);
}

void Navigator::updateBarrier() {
    if (!m_barrier) {
        return;
    }
    if (openDialogs() > 0) {
        m_barrier->cover();
    } else {
        m_barrier->hide();
    }
}

QDialog* Navigator::newestOpenDialog() const {
    // Walks backwards because dialogs are appended in the order they are tracked.
    for (auto it = m_dialogs.rbegin(); it != m_dialogs.rend(); ++it) {
        if (*it && (*it)->isVisible()) {
            return *it;
        }
    }
    return nullptr;
}

void Navigator::outsideClick() {
    QDialog* dialog = newestOpenDialog();
    if (dialog == nullptr) {
        updateBarrier();
        return;
    }
    if (closesOnOutsideClick(dialog)) {
        dialog->reject();
        return;
    }
    // A dialog that must be answered comes forward instead.
    dialog->raise();
    dialog->activateWindow();
}

void Navigator::closeDialogs() {
    // Newest first, so a dialog opened from another closes before its opener.
    const auto dialogs = m_dialogs;
    // Cleared before rejecting, so the hide events that follow find no open dialogs and hide the
    // barrier; the copy keeps the loop off the member while rejecting runs.
    m_dialogs.clear();
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it) {
        if (QDialog* dialog = *it) {
            dialog->reject();
            dialog->deleteLater();
        }
    }
}

int Navigator::openDialogs() const {
    return static_cast<int>(
        std::count_if(m_dialogs.begin(), m_dialogs.end(),
                      [](const QPointer<QDialog>& d) { return d && d->isVisible(); }));
}

} // namespace selvarin::ui
