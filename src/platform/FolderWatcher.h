#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <memory>

class QSocketNotifier;

namespace selvarin::platform {

// Watches one folder and its whole subtree for files that appear. Subfolders made later are
// watched as they appear, and files that landed in them before their watch existed are reported
// too; a file moved in counts as created; when the system drops events (queue overflow) every
// file of the tree is reported again, so nothing is missed. A watched subfolder that disappears
// is dropped quietly. Signals arrive on the thread that owns the watcher.
class FolderWatcher final : public QObject {
    Q_OBJECT
public:
    explicit FolderWatcher(QString root, QObject* parent = nullptr);
    ~FolderWatcher() override;

    // False when the root is not a folder or the system refuses to watch it.
    bool start();
    void stop();
    [[nodiscard]] const QString& root() const noexcept { return m_root; }

signals:
    void fileCreated(const QString& path);
    // A file was closed after writing, or its permissions changed: worth another look.
    void fileChanged(const QString& path);
    void watchError(const QString& message);

private:
    void readEvents();
    void watchTree(const QString& folder, bool reportFiles);
    void rescan();

    QString m_root;
    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QHash<int, QString> m_folders; // watch descriptor -> folder path
};

} // namespace selvarin::platform
