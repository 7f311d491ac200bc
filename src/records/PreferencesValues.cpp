/*
 * Wraps one QSettings reading, held by reference, and turns its stored values into typed
 * optionals; an INI file mostly hands them back as text. Every setter goes through set(), which
 * writes into that same QSettings and raises the changed flag, so the store can ask changed()
 * whether the reading was altered. The QSettings must outlive this object.
 */
#include "PreferencesValues.h"

#include <QSettings>

namespace selvarin::records {

namespace {

// A list of one element reads back as a string, an empty list as nothing at all.
QStringList asStringList(const QVariant& value) {
    if (value.typeId() == QMetaType::QStringList) {
        return value.toStringList();
    }
    if (value.typeId() == QMetaType::QString) {
        return {value.toString()};
    }
    return {};
}

} // namespace

PreferencesValues::PreferencesValues(QSettings& settings)
    : m_settings(settings) {}

QVariant PreferencesValues::raw(const QString& key) const {
    return m_settings.value(key);
}

std::optional<bool> PreferencesValues::getBool(const QString& key) const {
    const QVariant value = m_settings.value(key);
    if (!value.isValid()) {
        return std::nullopt;
    }
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool();
    }
    // Text is compared after trimming and lowering, so " TRUE " gives true and "0" gives false;
    // any other text, such as "yes", gives nullopt rather than a guess.
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1")) {
        return true;
    }
    if (text == QLatin1String("false") || text == QLatin1String("0")) {
        return false;
    }
    return std::nullopt;
}

std::optional<qint64> PreferencesValues::getInt(const QString& key) const {
    bool ok = false;
    // toLongLong reports failure through ok, both for an absent key (an invalid variant) and for
    // text such as "12a"; "42" gives 42.
    const qint64 number = m_settings.value(key).toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

std::optional<double> PreferencesValues::getDouble(const QString& key) const {
    bool ok = false;
    const double number = m_settings.value(key).toDouble(&ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

std::optional<QString> PreferencesValues::getString(const QString& key) const {
    const QVariant value = m_settings.value(key);
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value.toString();
}

std::optional<QStringList> PreferencesValues::getStringList(const QString& key) const {
    // Presence is checked first, so an entry holding an empty list yields an empty list while a
    // missing entry yields nullopt.
    if (!m_settings.contains(key)) {
        return std::nullopt;
    }
    return asStringList(m_settings.value(key));
}

bool PreferencesValues::contains(const QString& key) const {
    return m_settings.contains(key);
}

void PreferencesValues::setBool(const QString& key, bool value) {
    set(key, QVariant(value));
}

void PreferencesValues::setInt(const QString& key, qint64 value) {
    set(key, QVariant(value));
}

void PreferencesValues::setDouble(const QString& key, double value) {
    set(key, QVariant(value));
}

void PreferencesValues::setString(const QString& key, const QString& value) {
    set(key, QVariant(value));
}

void PreferencesValues::setStringList(const QString& key, const QStringList& value) {
    set(key, QVariant(value));
}

void PreferencesValues::remove(const QString& key) {
    m_settings.remove(key);
    m_changed = true;
}

void PreferencesValues::set(const QString& key, const QVariant& value) {
    m_settings.setValue(key, value);
    // The reading counts as changed on every call, whether or not the new value differs from the
    // stored one.
    m_changed = true;
}

} // namespace selvarin::records
