#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>

namespace selvarin::screens {

// A screen's actions, one at a time: while one runs another is refused, not queued (each reads
// and changes the one service behind the screen). The screen hears when the runner turns busy and
// idle again, to redraw its controls. A failure that escapes an action is written to the console
// as "{context}: {error}" and ends it. The runner is a member of its screen: an action that
// outlives the screen ends quietly without touching either.
class ActionRunner final {
public:
    using Action = std::function<QCoro::Task<void>()>;

    ActionRunner(QObject* screen, QString context, std::function<void()> busyChanged);

    [[nodiscard]] bool isBusy() const noexcept { return m_busy; }
    // Runs action until its first wait and returns; false, running nothing, while busy.
    bool launch(Action action);

private:
    QCoro::Task<void> run(Action action);

    QPointer<QObject> m_screen;
    QString m_context;
    std::function<void()> m_busyChanged;
    bool m_busy = false;
};

} // namespace selvarin::screens
