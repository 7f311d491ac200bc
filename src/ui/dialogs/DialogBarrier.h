#pragma once

#include <QWidget>

namespace selvarin::ui {

// A dimmed pane over a whole window while a dialog is open over it. It takes every press and key
// meant for the page beneath, so the page cannot be used behind the dialog, and reports a press
// as the click outside the dialog. Dialogs stay ordinary (non-modal) windows: a modal window makes
// the window system drop presses on the window below before any widget sees them, and a click
// outside could then never be answered.
class DialogBarrier final : public QWidget {
    Q_OBJECT
public:
    // Covers window (a top-level widget) and follows its size; hidden until raised.
    explicit DialogBarrier(QWidget* window);

    void cover();

signals:
    void pressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace selvarin::ui
