#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QSettings;

namespace selvarin::records {

// The one typed door to the per-user preferences. Values come back with the type they were
// written with, although the INI file keeps only text. Every write is synced at once and its
// status checked: a failed write throws a FileSystemError instead of passing silently.
// Safe to use from several threads.
class PreferencesStore final {
public:
    // The user's store: QSettings "Selvarin"/"Selvarin" in the native format (on Linux
    // $XDG_CONFIG_HOME/Selvarin/Selvarin.conf).
    PreferencesStore();
    // A store kept in the INI file at iniPath.
    explicit PreferencesStore(const QString& iniPath);
    ~PreferencesStore();
    PreferencesStore(const PreferencesStore&) = delete;
    PreferencesStore& operator=(const PreferencesStore&) = delete;

    // The process-wide store every component uses.
    static PreferencesStore& shared();
    // Points the process-wide store at another file (tests and tools); later calls to shared()
    // see the new store.
    static void useSharedFile(const QString& iniPath);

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

    [[nodiscard]] QString fileName() const;

private:
    void write(const QString& key, const QVariant* value);

    mutable QMutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
};

} // namespace selvarin::records
