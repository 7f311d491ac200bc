#include "FolderWatcher.h"

#include "TreeWalk.h"

#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSocketNotifier>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <functional>
#include <sys/inotify.h>
#include <unistd.h>

namespace selvarin::platform {

namespace {

constexpr std::uint32_t folderEvents =
    IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB | IN_ONLYDIR | IN_EXCL_UNLINK;

QString errorText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

// Shared by the watcher and its walks on workers, so a walk that outlives a stopped watcher
// touches nothing freed. The descriptor closes with the last holder.
struct FolderWatcher::State {
    int fd = -1;
    std::atomic<bool> stopped = false;
    QMutex mutex;
    QHash<int, QString> folders;    // watch descriptor -> folder path; under mutex
    FolderWatcher* owner = nullptr; // cleared under mutex when the watcher stops

    ~State() {
        if (fd >= 0) {
            ::close(fd);
        }
    }

    // Under mutex, so the owner cannot go away meanwhile; the call runs later on its thread.
    template <typename Call> void post(Call call) {
        const QMutexLocker lock(&mutex);
        if (owner) {
            QMetaObject::invokeMethod(owner, std::move(call), Qt::QueuedConnection);
        }
    }

    // Runs tell with the owner on its thread, if both are still there then.
    static void tellOwner(const std::shared_ptr<State>& state,
                          std::function<void(FolderWatcher&)> tell) {
        state->post([weak = std::weak_ptr<State>(state), tell = std::move(tell)] {
            if (const auto alive = weak.lock(); alive && alive->owner) {
                tell(*alive->owner);
            }
        });
    }

    // The watch comes before the listing, so a file made meanwhile is either listed or reported
    // (possibly both; receivers take each file once). Adding a watch again keeps its descriptor,
    // so a walk after a move renames the folder in place.
    static bool watch(const std::shared_ptr<State>& state, const QString& root,
                      const TreeEntry& entry) {
        const std::uint32_t mask =
            entry.path == root ? folderEvents : folderEvents | IN_DONT_FOLLOW;
        const int wd = ::inotify_add_watch(state->fd, entry.nativePath.constData(), mask);
        if (wd < 0) {
            if (errno != ENOENT && errno != ENOTDIR) {
                const QString message =
                    QStringLiteral("Cannot watch %1: %2").arg(entry.path, errorText(errno));
                tellOwner(state,
                          [message](FolderWatcher& owner) { emit owner.watchError(message); });
            }
            return false;
        }
        const QMutexLocker lock(&state->mutex);
        state->folders.insert(wd, entry.path);
        return true;
    }

    // The folder an event belongs to; empty for one that is no longer watched, whose watch an
    // IN_IGNORED event ends.
    QString folderOf(const struct inotify_event& event) {
        const QMutexLocker lock(&mutex);
        if (event.mask & IN_IGNORED) {
            folders.remove(event.wd);
            return {};
        }
        return folders.value(event.wd);
    }
};

bool FolderWatcher::start() {
    stop();
    if (!rootIsFolder()) {
        return false;
    }
    auto state = std::make_shared<State>();
    state->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (state->fd < 0) {
        emit watchError(QStringLiteral("Cannot watch folders: ") + errorText(errno));
        return false;
    }
    // The root follows a link; everything below is walked and watched without following.
    const int wd =
        ::inotify_add_watch(state->fd, QFile::encodeName(m_root).constData(), folderEvents);
    if (wd < 0) {
        emit watchError(QStringLiteral("Cannot watch %1: %2").arg(m_root, errorText(errno)));
        return false;
    }
    state->folders.insert(wd, m_root);
    state->owner = this;
    m_state = std::move(state);
    m_ready = false;
    m_notifier = std::make_unique<QSocketNotifier>(m_state->fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &FolderWatcher::readEvents);
    walkOnWorker(m_root, WalkPurpose::Start);
    return true;
}

void FolderWatcher::stop() {
    m_notifier.reset();
    if (m_state) {
        m_state->stopped = true;
        const QMutexLocker lock(&m_state->mutex);
        m_state->owner = nullptr;
    }
    m_state.reset();
    m_ready = false;
}

void FolderWatcher::walkOnWorker(const QString& folder, WalkPurpose purpose) {
    // Handed to the pool through QtConcurrent, as every other piece of work is; nothing waits
    // for its future.
    auto walk = [state = m_state, root = m_root, folder, purpose] {
        QSet<FileKey> present;
        QList<QPair<QString, FileKey>> found;
        TreeVisitor visitor;
        visitor.cancelled = [&] { return state->stopped.load(); };
        visitor.enterFolder = [&](const TreeEntry& entry) {
            return State::watch(state, root, entry);
        };
        visitor.entry = [&](const TreeEntry& entry) {
            if (entry.status.kind != EntryKind::File) {
                return;
            }
            if (purpose == WalkPurpose::Start) {
                present.insert(entry.status.key);
            } else if (entry.pathIsExact) {
                found.push_back({entry.path, entry.status.key});
            }
        };
        visitor.folderFailed = [&](const QString& path, std::error_code error) {
            const QString message = QString::fromStdString(error.message());
            State::tellOwner(state, [path, message](FolderWatcher& owner) {
                emit owner.folderFailed(path, message);
            });
        };
        walkTree(folder, LinkPolicy::Never, visitor);
        if (state->stopped) {
            return;
        }
        state->post([weak = std::weak_ptr<State>(state), purpose, present = std::move(present),
                     found = std::move(found)] {
            const auto alive = weak.lock();
            if (!alive || !alive->owner) {
                return;
            }
            FolderWatcher* owner = alive->owner;
            if (purpose == WalkPurpose::Start) {
                owner->m_ready = true;
                emit owner->ready(present);
            } else if (!found.isEmpty()) {
                emit owner->filesFound(found);
            }
        });
    };
    static_cast<void>(QtConcurrent::run(&m_walks, std::move(walk)));
}

void FolderWatcher::readEvents() {
    const std::shared_ptr<State> state = m_state;
    if (!state) {
        return;
    }
    alignas(struct inotify_event) char buffer[64 * 1024];
    bool overflowed = false;
    QStringList newFolders;
    for (;;) {
        const ssize_t length = ::read(state->fd, buffer, sizeof buffer);
        if (length <= 0) {
            break;
        }
        for (ssize_t offset = 0; offset < length;) {
            const auto* event = reinterpret_cast<const struct inotify_event*>(buffer + offset);
            offset += static_cast<ssize_t>(sizeof(struct inotify_event) + event->len);
            if (event->mask & IN_Q_OVERFLOW) {
                overflowed = true;
                continue;
            }
            const QString folder = state->folderOf(*event);
            if (folder.isEmpty() || event->len == 0) {
                continue;
            }
            reportEvent(folder, QByteArray(event->name), event->mask, newFolders);
            if (!m_state) {
                return; // a receiver stopped the watcher
            }
        }
    }
    if (overflowed) {
        walkOnWorker(m_root, WalkPurpose::Report);
        return;
    }
    for (const QString& folder : newFolders) {
        walkOnWorker(folder, WalkPurpose::Report);
    }
}

void FolderWatcher::reportEvent(const QString& folder, const QByteArray& name, std::uint32_t mask,
                                QStringList& newFolders) {
    const QString path = folder + QLatin1Char('/') + QFile::decodeName(name);
    if (!decodesExactly(name)) {
        if (!(mask & IN_ISDIR) && (mask & (IN_CREATE | IN_MOVED_TO))) {
            emit nameNotSupported(path);
        }
        return;
    }
    if (mask & IN_ISDIR) {
        if (mask & (IN_CREATE | IN_MOVED_TO)) {
            newFolders.push_back(path);
        }
    } else if (mask & (IN_CREATE | IN_MOVED_TO)) {
        emit fileCreated(path);
    } else if (mask & (IN_CLOSE_WRITE | IN_ATTRIB)) {
        emit fileChanged(path);
    }
}

} // namespace selvarin::platform
