/*
 * Shades a whole top-level window while a dialog is open over it. The constructor parents the pane
 * to the window, hides it and filters the window's events, and cover() then stretches it over the
 * window, raises it and takes the focus. The filter keeps it the window's size on every resize,
 * and presses on the pane are swallowed and re-emitted as pressed().
 */
#include "ui/dialogs/DialogBarrier.h"

#include "ui/look/Theme.h"

#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace selvarin::ui {

DialogBarrier::DialogBarrier(QWidget* window)
    : QWidget(window) {
    setObjectName(QStringLiteral("dialogBarrier"));
    // Strong focus lets the pane take keys for itself once cover() gives it the focus.
    setFocusPolicy(Qt::StrongFocus);
    hide();
    window->installEventFilter(this);
}

void DialogBarrier::cover() {
    setGeometry(parentWidget()->rect());
    show();
    raise();
    setFocus(Qt::OtherFocusReason);
}

bool DialogBarrier::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    // Returning false leaves the resize for the window to handle as well.
    return false;
}

void DialogBarrier::paintEvent(QPaintEvent*) {
    QPainter(this).fillRect(rect(), theme::barrierShade);
}

void DialogBarrier::mousePressEvent(QMouseEvent* event) {
    event->accept();
    emit pressed();
}

void DialogBarrier::keyPressEvent(QKeyEvent* event) {
    // Keys go nowhere behind a dialog.
    event->accept();
}

} // namespace selvarin::ui
