#pragma once

#include "PreferencesValues.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <optional>

namespace selvarin::records {

// The one door to the per-user preferences file, shared by every process of the user.
//
// Every reading parses the file afresh (QSettings would otherwise answer from a cache that it
// checks only by size and modification time), under a shared lock of our own. Every change is
// one read-modify-write under the exclusive lock: a fresh reading, the change, then the whole
// file written to a copy, synced, made private (0600) and renamed over the file before the lock
// is released. So no process loses another's change, and a change either happens whole or not
// at all. A failed write throws a FileSystemError instead of passing silently; so does a lock
// that another process holds longer than the wait. Safe to use from several threads.
class PreferencesStore final {
public:
    // The user's store: "Selvarin"/"Selvarin" in the native format (on Linux
    // $XDG_CONFIG_HOME/Selvarin/Selvarin.conf).
    PreferencesStore();
    // A store kept in the INI file at iniPath.
    explicit PreferencesStore(const QString& iniPath);
    ~PreferencesStore();
    PreferencesStore(const PreferencesStore&) = delete;
    PreferencesStore& operator=(const PreferencesStore&) = delete;

    // How long a reading or a change waits for another process's lock before it fails.
    static void setLockWait(std::chrono::milliseconds wait);
    [[nodiscard]] static std::chrono::milliseconds lockWait();
    static constexpr std::chrono::milliseconds defaultLockWait{20'000};

    [[nodiscard]] std::optional<bool> getBool(const QString& key) const;
    [[nodiscard]] std::optional<qint64> getInt(const QString& key) const;
    [[nodiscard]] std::optional<double> getDouble(const QString& key) const;
    [[nodiscard]] std::optional<QString> getString(const QString& key) const;
    [[nodiscard]] std::optional<QStringList> getStringList(const QString& key) const;
    [[nodiscard]] bool contains(const QString& key) const;

    void setBool(const QString& key, bool value);
    void setInt(const QString& key, qint64 value);
    void setDouble(const QString& key, double value);
    void setString(const QString& key, const QString& value);
    void setStringList(const QString& key, const QStringList& value);
    void remove(const QString& key);

    // One fresh reading under the shared lock.
    void read(const std::function<void(const PreferencesValues&)>& reader) const;
    // One read-modify-write under the exclusive lock; nothing is written when apply changes no
    // value. apply may also change files of its own that belong with the preferences (the
    // login history), since no other process changes anything while it runs. apply must not
    // call back into the store. afterWrite runs once the change is on disk, still under the
    // lock (a step that must not interleave with other changes, but must follow the write).
    void change(const std::function<void(PreferencesValues&)>& apply,
                const std::function<void()>& afterWrite = {});

    [[nodiscard]] QString fileName() const { return m_fileName; }
    // Our own lock beside the file: "{file}.change-lock".
    [[nodiscard]] QString lockFileName() const;

private:
    QString m_fileName;
};

} // namespace selvarin::records
