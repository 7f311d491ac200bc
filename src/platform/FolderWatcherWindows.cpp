#include "FolderWatcher.h"

#include "FolderChangesWindows.h"
#include "TreeWalk.h"

#include <QDir>
#include <QMutex>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>

namespace selvarin::platform {

// Shared by the watcher, the watching thread's handler and the first walk on a worker, so none
// of them touches anything freed. The watching thread is joined before the owner is let go.
struct FolderWatcher::State {
    std::atomic<bool> stopped = false;
    QMutex mutex;
    FolderWatcher* owner = nullptr; // cleared under mutex when the watcher stops
    std::weak_ptr<State> self;
    QString root; // spelled as the events are
    std::unique_ptr<FolderChanges> changes;

    // The call runs later on the owner's thread, and only if this state is still its owner's:
    // a watcher stopped (or started again) meanwhile hears nothing of it.
    template <typename Emit> void emitLater(Emit emitOn) {
        const QMutexLocker lock(&mutex);
        if (owner) {
            QMetaObject::invokeMethod(
                owner,
                [weak = self, emitOn = std::move(emitOn)] {
                    if (const auto alive = weak.lock(); alive && alive->owner) {
                        emitOn(alive->owner);
                    }
                },
                Qt::QueuedConnection);
        }
    }

    // On the watching thread.
    void report(const FolderChanges::Event& event) {
        // The core joins names with the system's separator; the rest of the program, as Qt
        // does, spells paths with forward slashes.
        const QString path = QDir::fromNativeSeparators(QString::fromStdString(event.path));
        const QString message = QString::fromStdString(event.message);
        switch (event.kind) {
        case FolderChanges::Event::Kind::Created:
            emitLater([path](FolderWatcher* to) { emit to->fileCreated(path); });
            break;
        case FolderChanges::Event::Kind::Changed:
            emitLater([path](FolderWatcher* to) { emit to->fileChanged(path); });
            break;
        case FolderChanges::Event::Kind::Found:
            if (const auto status = statusOf(path, false);
                status && status->kind == EntryKind::File) {
                QList<QPair<QString, FileKey>> found{{path, status->key}};
                emitLater([found](FolderWatcher* to) { emit to->filesFound(found); });
            }
            break;
        case FolderChanges::Event::Kind::Overflow:
            break; // the walk of the whole tree follows as Found events
        case FolderChanges::Event::Kind::Failed:
            if (path == root) {
                emitLater([message](FolderWatcher* to) { emit to->watchError(message); });
            } else {
                emitLater(
                    [path, message](FolderWatcher* to) { emit to->folderFailed(path, message); });
            }
            break;
        }
    }
};

bool FolderWatcher::start() {
    stop();
    if (!rootIsFolder()) {
        return false;
    }
    auto state = std::make_shared<State>();
    state->self = state;
    state->root = QDir::fromNativeSeparators(m_root);
    // The watching thread is joined before the state goes (stop() and the core's destructor).
    State* const raw = state.get();
    state->changes = std::make_unique<FolderChanges>(
        m_root.toStdString(), [raw](const FolderChanges::Event& event) { raw->report(event); });
    state->owner = this;
    // The watch comes before the first walk, so a file made meanwhile is either found by the walk
    // or reported (possibly both; receivers take each file once).
    std::string error;
    if (!state->changes->start(error)) {
        emit watchError(QString::fromStdString(error));
        return false;
    }
    m_state = std::move(state);
    m_ready = false;
    walkOnWorker(m_root, WalkPurpose::Start);
    return true;
}

void FolderWatcher::stop() {
    if (m_state) {
        m_state->stopped = true;
        // Joins the watching thread: no handler runs after this.
        m_state->changes->stop();
        const QMutexLocker lock(&m_state->mutex);
        m_state->owner = nullptr;
    }
    m_state.reset();
    m_ready = false;
}

// Only the first walk runs here: the core walks the folders that appear and, after a loss, the
// whole tree itself.
void FolderWatcher::walkOnWorker(const QString& folder, WalkPurpose purpose) {
    auto walk = [state = m_state, folder, purpose] {
        QSet<FileKey> present;
        TreeVisitor visitor;
        visitor.cancelled = [&] { return state->stopped.load(); };
        visitor.entry = [&](const TreeEntry& entry) {
            if (entry.status.kind == EntryKind::File) {
                present.insert(entry.status.key);
            }
        };
        visitor.folderFailed = [&](const QString& path, std::error_code error) {
            const QString message = QString::fromStdString(error.message());
            state->emitLater(
                [path, message](FolderWatcher* to) { emit to->folderFailed(path, message); });
        };
        walkTree(folder, LinkPolicy::Never, visitor);
        if (state->stopped || purpose != WalkPurpose::Start) {
            return;
        }
        state->emitLater([present = std::move(present)](FolderWatcher* to) {
            to->m_ready = true;
            emit to->ready(present);
        });
    };
    static_cast<void>(QtConcurrent::run(&m_walks, std::move(walk)));
}

} // namespace selvarin::platform
