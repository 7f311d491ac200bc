#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

class QSettings;

namespace selvarin::records {

// The typed values of one fresh reading of the preferences file. The INI file keeps only text,
// so every getter converts by the type it expects; changes stay in this reading until the
// store commits them.
class PreferencesValues final {
public:
    explicit PreferencesValues(QSettings& settings);

    [[nodiscard]] std::optional<bool> getBool(const QString& key) const;
    [[nodiscard]] std::optional<qint64> getInt(const QString& key) const;
    [[nodiscard]] std::optional<double> getDouble(const QString& key) const;
    [[nodiscard]] std::optional<QString> getString(const QString& key) const;
    [[nodiscard]] std::optional<QStringList> getStringList(const QString& key) const;
    [[nodiscard]] bool contains(const QString& key) const;
    // The value as the INI reader gave it (invalid when absent).
    [[nodiscard]] QVariant raw(const QString& key) const;

    void setBool(const QString& key, bool value);
    void setInt(const QString& key, qint64 value);
    void setDouble(const QString& key, double value);
    void setString(const QString& key, const QString& value);
    void setStringList(const QString& key, const QStringList& value);
    void remove(const QString& key);

    [[nodiscard]] bool changed() const noexcept { return m_changed; }

private:
    void set(const QString& key, const QVariant& value);

    QSettings& m_settings;
    bool m_changed = false;
};

} // namespace selvarin::records
