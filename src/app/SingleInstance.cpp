#include "SingleInstance.h"

#include "engine/base/Console.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

namespace selvarin::app {

namespace {

const QByteArray showRequest = QByteArrayLiteral("show\n");
constexpr int connectTimeoutMs = 1000;

} // namespace

SingleInstance::SingleInstance(QString name, QObject* parent)
    : QObject(parent) {
    // The runtime folder is the user's own (0700); without one, the temporary folder with the
    // user's id in the name.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty()) {
        folder = QDir::tempPath();
    }
    m_path = folder + QLatin1Char('/') + name;
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (socket->readAll().contains(showRequest)) {
                    emit activationRequested();
                }
            });
        }
    });
}

bool SingleInstance::claim(bool afterRestart) {
    if (afterRestart) {
        for (int tries = 0; tries < 50; ++tries) {
            QLocalSocket previous;
            previous.connectToServer(m_path);
            if (!previous.waitForConnected(100)) {
                break;
            }
            previous.disconnectFromServer();
            QThread::msleep(100);
        }
    }
    QLocalSocket running;
    running.connectToServer(m_path);
    if (running.waitForConnected(connectTimeoutMs)) {
        running.write(showRequest);
        running.waitForBytesWritten(connectTimeoutMs);
        running.disconnectFromServer();
        printLine("Selvarin is already running - showing its window");
        return false;
    }
    // Nobody answers: a socket left by a process that died is stale.
    QLocalServer::removeServer(m_path);
    if (!m_server.listen(m_path)) {
        // Running twice is better than not running at all.
        printLine("Cannot listen for later starts: " + m_server.errorString().toStdString());
    }
    return true;
}

} // namespace selvarin::app
