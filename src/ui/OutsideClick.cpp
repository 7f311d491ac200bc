#include "OutsideClick.h"

#include <QDialog>
#include <QEvent>
#include <QPointer>

namespace selvarin::ui {

namespace {

class OutsideClickFilter final : public QObject {
public:
    OutsideClickFilter(QDialog* dialog, QWidget* window)
        : QObject(dialog)
        , m_dialog(dialog)
        , m_window(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::MouseButtonPress || !m_dialog->isVisible()) {
            return false;
        }
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget == nullptr || widget == m_dialog || m_dialog->isAncestorOf(widget)) {
            return false;
        }
        // Dialogs opened over this one (another modal window) are not outside it.
        if (widget->window() != m_window) {
            return false;
        }
        m_dialog->reject();
        return true;
    }

private:
    QDialog* m_dialog;
    QPointer<QWidget> m_window;
};

} // namespace

void rejectOnOutsideClick(QDialog* dialog, QWidget* window) {
    if (dialog == nullptr || window == nullptr) {
        return;
    }
    QWidget* top = window->window();
    auto* filter = new OutsideClickFilter(dialog, top);
    // The press reaches the widget under the pointer, so every widget of the window is watched.
    top->installEventFilter(filter);
    for (QWidget* child : top->findChildren<QWidget*>()) {
        if (child != dialog && !dialog->isAncestorOf(child)) {
            child->installEventFilter(filter);
        }
    }
}

} // namespace selvarin::ui
