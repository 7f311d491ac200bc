/*
 * Reads and changes an INI preferences file shared between processes without relying on QSettings'
 * own caching or locking. Each reading takes a shared lock and each change an exclusive one, both
 * on a separate lock file beside the preferences. Under that lock the file is copied to a private
 * snapshot with a unique name and parsed by a QSettings of its own. A change applies its callback
 * to the snapshot. Only when a value changed is the snapshot written, made 0600, synced and
 * renamed over the file, and then the folder is synced. Each typed getter and setter is one
 * reading or change.
 */
#include "PreferencesStore.h"

#include "PreferencesLock.h"

#include "engine/base/EngineError.h"
#include "engine/files/FileModes.h"
#include "engine/files/FolderSync.h"

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>

namespace selvarin::records {

namespace {

// Shared by every store in the process; atomic, so a wait set from one thread is seen by the
// others.
std::atomic<std::int64_t> lockWaitMs{PreferencesStore::defaultLockWait.count()};
// Makes snapshot names unique within the process, as the pid does across processes.
QAtomicInteger<quint64> snapshotCounter;

[[noreturn]] void fail(const std::string& message, const QString& path) {
    throw engine::FileSystemError(message, path.toStdString());
}

void syncDescriptorOf(const QString& path, bool folder) {
    engine::syncToDisk(path.toStdString(),
                       folder ? engine::SyncTarget::Folder : engine::SyncTarget::File,
                       "Cannot sync the preferences");
}

// The folder of the preferences is private; it is made so when this program creates it.
void ensureFolder(const QString& file) {
    const QString folder = QFileInfo(file).absolutePath();
    // An existing folder keeps its modes; only a folder this code creates is narrowed.
    if (QFileInfo(folder).isDir()) {
        return;
    }
    if (!QDir().mkpath(folder)) {
        fail("Cannot write preferences: its folder cannot be created", folder);
    }
    // mkpath may create parents too, but only the last folder is narrowed; the result of
    // setPermissions is not checked.
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A copy of the preferences file under a name of its own, parsed by a QSettings of its own: a
// reading that no cache of this process can answer. kind tells readings from changes.
class Snapshot final {
public:
    // For example, file /c/Selvarin.conf, kind "read", pid 4321 and counter 7 give
    // /c/.Selvarin.conf.read-4321-7.
    Snapshot(const QString& file, const char* kind)
        : m_path(QFileInfo(file).absolutePath() + QStringLiteral("/.") +
                 QFileInfo(file).fileName() + QLatin1Char('.') + QLatin1String(kind) +
                 QLatin1Char('-') + QString::number(QCoreApplication::applicationPid()) +
                 QLatin1Char('-') + QString::number(snapshotCounter.fetchAndAddRelaxed(1))) {
        // Clears a leftover of the same name, whose pid may have been reused by a killed earlier
        // process.
        QFile::remove(m_path);
        QFile source(file);
        // With no file there is no copy, so the QSettings starts empty and a reader finds no keys.
        if (source.exists()) {
            if (!source.open(QIODevice::ReadOnly)) {
                fail("Cannot read preferences: " + source.errorString().toStdString(), file);
            }
            const QByteArray bytes = source.readAll();
            QFile copy(m_path);
            // NewOnly refuses an existing name, and flush puts every byte on the path before
            // QSettings parses it.
            if (!copy.open(QIODevice::WriteOnly | QIODevice::NewOnly) ||
                copy.write(bytes) != bytes.size() || !copy.flush()) {
                fail("Cannot read preferences: " + copy.errorString().toStdString(), file);
            }
            copy.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        // Given the copy's path, so it parses the file as copied and not any state cached for the
        // real file.
        m_settings = std::make_unique<QSettings>(m_path, QSettings::IniFormat);
        if (m_settings->status() == QSettings::FormatError) {
            fail("Preferences file is damaged", file);
        }
        if (m_settings->status() != QSettings::NoError) {
            fail("Cannot read preferences", file);
        }
    }

    ~Snapshot() {
        // The QSettings is destroyed before the copy is removed, so any write it makes on
        // destruction cannot recreate the file afterwards.
        m_settings.reset();
        QFile::remove(m_path);
    }

    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;

    QSettings& settings() { return *m_settings; }

    // Writes the changed values and puts the result in place of file.
    void commitOver(const QString& file) {
        // Writes the changed values into the snapshot's own path, never into the real file.
        m_settings->sync();
        if (m_settings->status() != QSettings::NoError) {
            fail(m_settings->status() == QSettings::FormatError ? "Preferences file is damaged"
                                                                : "Cannot write preferences",
                 file);
        }
        // When sync leaves no file, an empty one is made so that the rename replaces the old
        // contents with nothing.
        if (!QFileInfo::exists(m_path)) {
            // Nothing was left to write; the file then holds nothing.
            QFile empty(m_path);
            if (!empty.open(QIODevice::WriteOnly)) {
                fail("Cannot write preferences: " + empty.errorString().toStdString(), file);
            }
        }
        const std::string from = m_path.toStdString();
        const std::string to = file.toStdString();
        // The mode is set and the data synced before the rename, so the file under the real name
        // is never wider or unsynced.
        if (const int error = engine::setFileMode(from, 0600); error != 0) {
            throw engine::systemError("Cannot make the preferences private", error, from);
        }
        syncDescriptorOf(m_path, false);
        // The rename replaces the file in one step, so a reader copies either the old file or the
        // new one.
        if (::rename(from.c_str(), to.c_str()) != 0) {
            throw engine::systemError("Cannot write preferences", errno, to);
        }
        // Syncs the folder so that the rename itself survives a crash.
        syncDescriptorOf(QFileInfo(file).absolutePath(), true);
    }

private:
    QString m_path;
    std::unique_ptr<QSettings> m_settings;
};

// Copies that a killed process left behind. Only called under the exclusive lock, when no
// other reading or change runs anywhere.
void removeLeftoverSnapshots(const QString& file) {
    const QFileInfo info(file);
    QDir folder(info.absolutePath());
    // The pattern matches snapshots of both kinds from every pid, for example
    // ".Selvarin.conf.read-4321-7".
    const QStringList leftovers =
        folder.entryList({QStringLiteral(".") + info.fileName() + QStringLiteral(".*")},
                         QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : leftovers) {
        folder.remove(name);
    }
}

QString defaultFileName() {
    // Only its fileName is used, to find where the native settings would live.
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                             QStringLiteral("Selvarin"), QStringLiteral("Selvarin"));
    return settings.fileName();
}

} // namespace

// Made absolute once, so a later change of the current folder does not move the store.
PreferencesStore::PreferencesStore()
    : m_fileName(QFileInfo(defaultFileName()).absoluteFilePath()) {}

PreferencesStore::PreferencesStore(const QString& iniPath)
    : m_fileName(QFileInfo(iniPath).absoluteFilePath()) {}

PreferencesStore::~PreferencesStore() = default;

void PreferencesStore::setLockWait(std::chrono::milliseconds wait) {
    lockWaitMs.store(wait.count());
}

std::chrono::milliseconds PreferencesStore::lockWait() {
    return std::chrono::milliseconds(lockWaitMs.load());
}

QString PreferencesStore::lockFileName() const {
    // For example, "/c/Selvarin.conf" gives "/c/Selvarin.conf.change-lock".
    return m_fileName + QStringLiteral(".change-lock");
}

void PreferencesStore::read(const std::function<void(const PreferencesValues&)>& reader) const {
    // Without its folder there is nothing to read, and nothing to wait for.
    std::optional<PreferencesLock> lock;
    // The lock file would need the folder, so without it no lock is taken; the snapshot then finds
    // no file and the reader sees empty values.
    if (QFileInfo(QFileInfo(m_fileName).absolutePath()).isDir()) {
        lock.emplace(lockFileName(), PreferencesLock::Mode::shared, lockWait());
    }
    // Declared after the lock, so it is destroyed first, and both the copy and the reader run
    // while the lock is held.
    Snapshot snapshot(m_fileName, "read");
    const PreferencesValues values(snapshot.settings());
    reader(values);
}

void PreferencesStore::change(const std::function<void(PreferencesValues&)>& apply,
                              const std::function<void()>& afterWrite) {
    // Comes before the lock because the lock file lives in that folder.
    ensureFolder(m_fileName);
    const PreferencesLock lock(lockFileName(), PreferencesLock::Mode::exclusive, lockWait());
    // While the exclusive lock is held, no other process runs a reading or a change, so every
    // matching snapshot is a leftover.
    removeLeftoverSnapshots(m_fileName);
    Snapshot snapshot(m_fileName, "change");
    PreferencesValues values(snapshot.settings());
    apply(values);
    // An untouched snapshot is dropped, so a change that sets nothing leaves the file and its time
    // unchanged.
    if (values.changed()) {
        snapshot.commitOver(m_fileName);
    }
    // Runs still under the exclusive lock, even when nothing was written; it is skipped when
    // anything before it throws.
    if (afterWrite) {
        afterWrite();
    }
}

std::optional<bool> PreferencesStore::getBool(const QString& key) const {
    // Each getter takes the lock and copies the file once, so getting several keys one by one may
    // see different versions; read() gives one consistent set.
    std::optional<bool> result;
    read([&](const PreferencesValues& values) { result = values.getBool(key); });
    return result;
}

std::optional<qint64> PreferencesStore::getInt(const QString& key) const {
    std::optional<qint64> result;
    read([&](const PreferencesValues& values) { result = values.getInt(key); });
    return result;
}

std::optional<double> PreferencesStore::getDouble(const QString& key) const {
    std::optional<double> result;
    read([&](const PreferencesValues& values) { result = values.getDouble(key); });
    return result;
}

std::optional<QString> PreferencesStore::getString(const QString& key) const {
    std::optional<QString> result;
    read([&](const PreferencesValues& values) { result = values.getString(key); });
    return result;
}

std::optional<QStringList> PreferencesStore::getStringList(const QString& key) const {
    std::optional<QStringList> result;
    read([&](const PreferencesValues& values) { result = values.getStringList(key); });
    return result;
}

bool PreferencesStore::contains(const QString& key) const {
    bool result = false;
    read([&](const PreferencesValues& values) { result = values.contains(key); });
    return result;
}

void PreferencesStore::setBool(const QString& key, bool value) {
    // Each setter is a full change: exclusive lock, copy, write, sync and rename.
    change([&](PreferencesValues& values) { values.setBool(key, value); });
}

void PreferencesStore::setInt(const QString& key, qint64 value) {
    change([&](PreferencesValues& values) { values.setInt(key, value); });
}

void PreferencesStore::setDouble(const QString& key, double value) {
    change([&](PreferencesValues& values) { values.setDouble(key, value); });
}

void PreferencesStore::setString(const QString& key, const QString& value) {
    change([&](PreferencesValues& values) { values.setString(key, value); });
}

void PreferencesStore::setStringList(const QString& key, const QStringList& value) {
    change([&](PreferencesValues& values) { values.setStringList(key, value); });
}

void PreferencesStore::remove(const QString& key) {
    change([&](PreferencesValues& values) { values.remove(key); });
}

} // namespace selvarin::records
