#pragma once

#include "FileKey.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>

class QSocketNotifier;
class QThreadPool;

namespace selvarin::platform {

// Watches one folder and its whole subtree. A root given as a symbolic link is watched at its
// target, its paths reported below the root as given; links inside the tree are never followed.
// The tree walks (at start, for a folder that appears, after the system dropped events) run on a
// worker, so a large tree never holds up the thread that owns the watcher; their results and all
// signals arrive on that thread. A watched subfolder that disappears is dropped quietly.
class FolderWatcher final : public QObject {
    Q_OBJECT
public:
    // walks: the pool the tree walks run on; it must outlive the watcher's walks.
    FolderWatcher(QString root, QThreadPool& walks, QObject* parent = nullptr);
    ~FolderWatcher() override;

    // False when the root is not a folder or the system refuses to watch it; otherwise the first
    // walk is under way and ready() follows.
    bool start();
    void stop();
    [[nodiscard]] const QString& root() const noexcept { return m_root; }
    // The first walk has finished: every folder of the tree is watched.
    [[nodiscard]] bool isReady() const noexcept { return m_ready; }

signals:
    // The first walk has finished; present holds every file it found.
    void ready(const QSet<selvarin::platform::FileKey>& present);
    // A name appeared: created, or moved in from elsewhere or from within the tree.
    void fileCreated(const QString& path);
    // A file was closed after writing, or its attributes changed.
    void fileChanged(const QString& path);
    // Files found by walking a folder that appeared, or the whole tree after the system dropped
    // events, each with its key: each may be old or new.
    void filesFound(const QList<QPair<QString, selvarin::platform::FileKey>>& files);
    // A name that does not survive decoding: no path reported here leads to it.
    void nameNotSupported(const QString& path);
    void folderFailed(const QString& folder, const QString& error);
    void watchError(const QString& message);

private:
    struct State;
    enum class WalkPurpose { Start, Report };

    [[nodiscard]] bool rootIsFolder() const;
    void readEvents();
    // One event of a named entry in a watched folder; a new folder is added to newFolders.
    void reportEvent(const QString& folder, const QByteArray& name, std::uint32_t mask,
                     QStringList& newFolders);
    void walkOnWorker(const QString& folder, WalkPurpose purpose);

    QString m_root;
    QThreadPool& m_walks;
    std::shared_ptr<State> m_state;
    std::unique_ptr<QSocketNotifier> m_notifier;
    bool m_ready = false;
};

} // namespace selvarin::platform
