#include "ui/dialogs/DialogAwaiter.h"

#include "ui/Navigator.h"

#include <QCoreApplication>

namespace selvarin::ui {

void DialogResult::await_suspend(std::coroutine_handle<> waiter) {
    m_state = std::make_shared<State>();
    const auto state = m_state;
    const auto resume = [state, waiter](int result) {
        if (state->resumed) {
            return;
        }
        state->resumed = true;
        state->result = result;
        QObject::disconnect(state->finished);
        QObject::disconnect(state->destroyed);
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    };
    state->finished = QObject::connect(m_dialog.data(), &QDialog::finished,
                                       [resume](int result) { resume(result); });
    state->destroyed = QObject::connect(m_dialog.data(), &QObject::destroyed,
                                        [resume] { resume(QDialog::Rejected); });
}

DialogResult openAndAwait(QDialog* dialog) {
    // Not modal: the navigator's barrier keeps the page beneath out of reach instead, and unlike
    // modality it lets a press outside the dialog be seen (see DialogBarrier).
    if (Navigator* navigator = Navigator::of(dialog->parentWidget())) {
        navigator->track(dialog);
    }
    dialog->setWindowModality(Qt::NonModal);
    dialog->setResult(0);
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
    return DialogResult(dialog);
}

} // namespace selvarin::ui
