#pragma once

#include <QDialog>
#include <QMetaObject>
#include <QPointer>

#include <coroutine>
#include <memory>

namespace selvarin::ui {

// Awaits a dialog's result. Unlike awaiting its finished signal alone, it also completes (as
// Rejected) when the dialog is destroyed first, for example when a logout closes everything; the
// coroutine resumes from the event loop, never inside the dialog's own signal.
class DialogResult {
public:
    explicit DialogResult(QDialog* dialog)
        : m_dialog(dialog) {}
    DialogResult(DialogResult&&) noexcept = default;

    bool await_ready() const noexcept { return m_dialog.isNull(); }
    void await_suspend(std::coroutine_handle<> waiter);
    int await_resume() const noexcept { return m_state ? m_state->result : QDialog::Rejected; }

private:
    struct State {
        int result = QDialog::Rejected;
        bool resumed = false;
        QMetaObject::Connection finished;
        QMetaObject::Connection destroyed;
    };
    QPointer<QDialog> m_dialog;
    std::shared_ptr<State> m_state;
};

// Opens the dialog over its parent (not modal: the navigator that tracks it covers the window
// with its barrier) and awaits its result.
[[nodiscard]] DialogResult openAndAwait(QDialog* dialog);

} // namespace selvarin::ui
