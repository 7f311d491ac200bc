/*
 * Writes decrypted bytes into a new private folder per file and tracks those folders by the file's
 * parent path. A folder is removed by removeNow, by the timer that removeLater sets, or by
 * removeAll at quit or on destruction. m_folders records which folders still need removing, and
 * each removal first takes its folder out of the set, so a later request for the same folder does
 * nothing.
 */
#include "services/files/OpenedPlaintextFiles.h"

#include "engine/base/Console.h"
#include "engine/base/EngineError.h"
#include "records/PrivateTemporaryFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

namespace selvarin::services {

namespace {

// Folders are keyed by the absolute path of the file's parent, so a relative and an absolute form
// of the same file map to one entry.
QString folderOf(const QString& file) {
    return QFileInfo(file).absolutePath();
}

// A name that cannot leave its folder or name the folder itself.
QString safeName(const QString& name) {
    // Only '/' is replaced. A name that is empty, "." or ".." after that falls back to
    // "decrypted".
    QString cleaned = name;
    cleaned.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (cleaned.isEmpty() || cleaned == QLatin1String(".") || cleaned == QLatin1String("..")) {
        return QStringLiteral("decrypted");
    }
    return cleaned;
}

} // namespace

OpenedPlaintextFiles::OpenedPlaintextFiles() {
    // Without an application object there is no quit signal to connect to; the destructor still
    // removes whatever folders are left.
    if (QCoreApplication::instance() != nullptr) {
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
                &OpenedPlaintextFiles::removeAll);
    }
}

OpenedPlaintextFiles::~OpenedPlaintextFiles() {
    removeAll();
}

QString OpenedPlaintextFiles::write(const QString& name, const char* data, qint64 size) {
    // Until keep() is called below, the folder is removed if this function throws.
    records::PrivateTemporaryFolder folder(records::PrivateTemporaryFolder::openingPrefix);
    const QString path = folder.path() + QLatin1Char('/') + safeName(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(data, size) != size ||
        !file.flush()) {
        throw engine::FileSystemError("Cannot write the file: " + file.errorString().toStdString(),
                                      path.toStdString());
    }
    file.close();
    // Reached only after the bytes are written, flushed and the file closed.
    folder.keep();
    return path;
}

void OpenedPlaintextFiles::keep(const QString& file) {
    m_folders.insert(folderOf(file));
}

void OpenedPlaintextFiles::removeLater(const QString& file, std::chrono::milliseconds delay) {
    keep(file);
    // this is the timer's context object, so the timer is dropped if this object is destroyed
    // first, and the destructor's removeAll has already removed the folder by then.
    QTimer::singleShot(delay, this, [this, file] { removeNow(file); });
}

void OpenedPlaintextFiles::removeNow(const QString& file) {
    const QString folder = folderOf(file);
    // A folder that is no longer tracked, because it was already removed or never kept, is left
    // alone. A timer that fires after removeAll therefore does nothing.
    if (!m_folders.remove(folder)) {
        return;
    }
    if (QFileInfo::exists(file) && !QFile::remove(file)) {
        printLine("Error deleting temporary file: " + file.toStdString());
    }
    // Whatever the application put beside it (lock files, autosaves) goes with the folder.
    if (!records::PrivateTemporaryFolder::remove(folder)) {
        printLine("Error deleting temporary folder: " + folder.toStdString());
    }
}

void OpenedPlaintextFiles::removeAll() {
    // The set is copied and cleared first, so it ends up empty even if a removal fails. Failed
    // folders are logged and not retried.
    const QSet<QString> folders = m_folders;
    m_folders.clear();
    for (const QString& folder : folders) {
        if (!records::PrivateTemporaryFolder::remove(folder)) {
            printLine("Error deleting temporary folder: " + folder.toStdString());
        }
    }
}

} // namespace selvarin::services
