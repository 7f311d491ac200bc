#include "screens/common/ActionRunner.h"

#include "screens/common/ScreenText.h"

namespace selvarin::screens {

ActionRunner::ActionRunner(QObject* screen, QString context, std::function<void()> busyChanged)
    : m_screen(screen)
    , m_context(std::move(context))
    , m_busyChanged(std::move(busyChanged)) {}

bool ActionRunner::launch(Action action) {
    if (m_busy) {
        return false;
    }
    // The coroutine keeps itself alive until it ends.
    run(std::move(action));
    return true;
}

QCoro::Task<void> ActionRunner::run(Action action) {
    // This runner goes with its screen; only what is copied here is safe after a wait.
    const QPointer<QObject> screen = m_screen;
    const QString context = m_context;
    m_busy = true;
    m_busyChanged();
    try {
        QCoro::Task<void> running = action();
        co_await std::move(running);
    } catch (const std::exception& error) {
        logFailure(context, error);
    }
    if (!screen) {
        co_return;
    }
    m_busy = false;
    m_busyChanged();
}

} // namespace selvarin::screens
