/*
 * Lets a coroutine co_await a dialog: openAndAwait opens it window-modally without blocking, and
 * the awaiter resumes the coroutine with the dialog's result code, or with Rejected if the dialog
 * is destroyed first.
 */
#include "DialogAwaiter.h"

#include <QCoreApplication>

namespace selvarin::ui {

void DialogResult::await_suspend(std::coroutine_handle<> waiter) {
    m_state = std::make_shared<State>();
    const auto state = m_state;
    const auto resume = [state, waiter](int result) {
        // finished and destroyed can both fire, for example when a dialog deletes itself on close;
        // only the first counts.
        if (state->resumed) {
            return;
        }
        state->resumed = true;
        state->result = result;
        QObject::disconnect(state->finished);
        QObject::disconnect(state->destroyed);
        // Queued, so the coroutine continues from the event loop after the signal's emitter has
        // returned.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    };
    state->finished = QObject::connect(m_dialog.data(), &QDialog::finished,
                                       [resume](int result) { resume(result); });
    state->destroyed = QObject::connect(m_dialog.data(), &QObject::destroyed,
                                        [resume] { resume(QDialog::Rejected); });
}

DialogResult openAndAwait(QDialog* dialog) {
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    return DialogResult(dialog);
}

} // namespace selvarin::ui
