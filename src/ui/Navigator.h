#pragma once

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QStackedWidget>

namespace selvarin::ui {

class DialogBarrier;

// The one page stack of the window. It also knows every dialog opened over its pages, so that
// "close everything above the first screen" is a single call (logouts rely on it).
class Navigator final : public QStackedWidget {
    Q_OBJECT
public:
    explicit Navigator(QWidget* parent = nullptr);

    void push(QWidget* page);
    // Removes and deletes the top page; the first page stays.
    void pop();
    // Puts page in place of the top page, which is deleted.
    void replaceTop(QWidget* page);
    // Closes every dialog and every page, and makes page the only one.
    void resetTo(QWidget* page);

    [[nodiscard]] QWidget* top() const { return currentWidget(); }
    [[nodiscard]] int depth() const { return count(); }

    // Dialogs opened over the pages; closed (rejected) by resetTo and closeDialogs. While one is
    // shown, a barrier covers the window: the page cannot be used, and a press on the barrier is
    // a click outside the newest dialog (see rejectOnOutsideClick).
    void track(QDialog* dialog);
    void closeDialogs();
    [[nodiscard]] int openDialogs() const;

    // The navigator of the window that holds widget, or null.
    [[nodiscard]] static Navigator* of(QWidget* widget);

signals:
    void topChanged(QWidget* page);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateBarrier();
    void outsideClick();
    [[nodiscard]] QDialog* newestOpenDialog() const;

    QList<QPointer<QDialog>> m_dialogs;
    QPointer<DialogBarrier> m_barrier;
};

} // namespace selvarin::ui
