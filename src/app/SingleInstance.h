#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>

namespace selvarin::app {

// One running program per user: the first start listens on a local socket in the user's private
// runtime folder; a later start finds it there, asks it to show its window and ends, so there is
// never a second tray icon or a second folder watcher.
class SingleInstance final : public QObject {
    Q_OBJECT
public:
    explicit SingleInstance(QString name = QStringLiteral("selvarin-instance"),
                            QObject* parent = nullptr);

    // True when this process is the one that runs; false when another one runs and was asked to
    // show itself.
    // afterRestart: the previous process is quitting; wait (a few seconds at most) until it has
    // gone instead of asking it to show itself.
    [[nodiscard]] bool claim(bool afterRestart = false);

    [[nodiscard]] QString socketPath() const { return m_path; }

signals:
    // A later start asked for the window.
    void activationRequested();

private:
    QString m_path;
    QLocalServer m_server;
};

} // namespace selvarin::app
