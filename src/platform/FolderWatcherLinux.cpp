#include "FolderWatcher.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace selvarin::platform {

namespace {

constexpr std::uint32_t folderEvents = IN_CREATE | IN_MOVED_TO | IN_CLOSE_WRITE | IN_ATTRIB |
                                       IN_DONT_FOLLOW | IN_ONLYDIR | IN_EXCL_UNLINK;

} // namespace

FolderWatcher::FolderWatcher(QString root, QObject* parent)
    : QObject(parent)
    , m_root(std::move(root)) {}

FolderWatcher::~FolderWatcher() {
    stop();
}

bool FolderWatcher::start() {
    stop();
    if (!QFileInfo(m_root).isDir()) {
        return false;
    }
    m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (m_fd < 0) {
        emit watchError(QStringLiteral("Cannot watch folders: ") +
                        QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &FolderWatcher::readEvents);
    watchTree(m_root, false);
    if (m_folders.isEmpty()) {
        stop();
        return false;
    }
    return true;
}

void FolderWatcher::stop() {
    m_notifier.reset();
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
    m_folders.clear();
}

void FolderWatcher::watchTree(const QString& folder, bool reportFiles) {
    // The watch comes first, so a file made while the tree is walked is either seen by the walk
    // or reported by the watch (possibly both; receivers take each file once).
    const int wd = ::inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), folderEvents);
    if (wd < 0) {
        if (errno != ENOENT && errno != ENOTDIR) {
            emit watchError(QStringLiteral("Cannot watch %1: %2")
                                .arg(folder, QString::fromLocal8Bit(std::strerror(errno))));
        }
        return;
    }
    m_folders.insert(wd, folder);
    QDirIterator entries(folder,
                         QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    while (entries.hasNext()) {
        entries.next();
        const QFileInfo info = entries.fileInfo();
        if (info.isDir() && !info.isSymLink()) {
            watchTree(info.filePath(), reportFiles);
        } else if (reportFiles && info.isFile()) {
            emit fileCreated(info.filePath());
        }
    }
}

void FolderWatcher::rescan() {
    // Adding a watch again keeps its descriptor, so this only fills the gaps.
    watchTree(m_root, true);
}

void FolderWatcher::readEvents() {
    alignas(struct inotify_event) char buffer[64 * 1024];
    bool overflowed = false;
    for (;;) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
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
            if (event->mask & IN_IGNORED) {
                m_folders.remove(event->wd);
                continue;
            }
            const auto folder = m_folders.constFind(event->wd);
            if (folder == m_folders.constEnd() || event->len == 0) {
                continue;
            }
            const QString path = *folder + QLatin1Char('/') + QFile::decodeName(event->name);
            if (event->mask & IN_ISDIR) {
                if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
                    watchTree(path, true);
                }
            } else if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
                emit fileCreated(path);
            } else if (event->mask & (IN_CLOSE_WRITE | IN_ATTRIB)) {
                emit fileChanged(path);
            }
        }
    }
    if (overflowed) {
        rescan();
    }
}

} // namespace selvarin::platform
