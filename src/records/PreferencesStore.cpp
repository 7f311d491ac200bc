#include "PreferencesStore.h"

#include "engine/EngineError.h"

#include <QSettings>

namespace selvarin::records {

namespace {

QMutex sharedMutex;
std::unique_ptr<PreferencesStore> sharedStore;

// A list of one element that is written marks itself so; the INI file cannot tell it from a
// string otherwise. An empty list reads back as nothing at all.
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

PreferencesStore::PreferencesStore()
    : m_settings(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                             QStringLiteral("Selvarin"),
                                             QStringLiteral("Selvarin"))) {}

PreferencesStore::PreferencesStore(const QString& iniPath)
    : m_settings(std::make_unique<QSettings>(iniPath, QSettings::IniFormat)) {}

PreferencesStore::~PreferencesStore() = default;

PreferencesStore& PreferencesStore::shared() {
    const QMutexLocker lock(&sharedMutex);
    if (!sharedStore) {
        sharedStore = std::make_unique<PreferencesStore>();
    }
    return *sharedStore;
}

void PreferencesStore::useSharedFile(const QString& iniPath) {
    const QMutexLocker lock(&sharedMutex);
    sharedStore = std::make_unique<PreferencesStore>(iniPath);
}

std::optional<bool> PreferencesStore::getBool(const QString& key) const {
    const QMutexLocker lock(&m_mutex);
    const QVariant value = m_settings->value(key);
    if (!value.isValid()) {
        return std::nullopt;
    }
    if (value.typeId() == QMetaType::Bool) {
        return value.toBool();
    }
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1")) {
        return true;
    }
    if (text == QLatin1String("false") || text == QLatin1String("0")) {
        return false;
    }
    return std::nullopt;
}

std::optional<qint64> PreferencesStore::getInt(const QString& key) const {
    const QMutexLocker lock(&m_mutex);
    const QVariant value = m_settings->value(key);
    bool ok = false;
    const qint64 number = value.toLongLong(&ok);
    return ok ? std::optional<qint64>(number) : std::nullopt;
}

std::optional<double> PreferencesStore::getDouble(const QString& key) const {
    const QMutexLocker lock(&m_mutex);
    const QVariant value = m_settings->value(key);
    bool ok = false;
    const double number = value.toDouble(&ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

std::optional<QString> PreferencesStore::getString(const QString& key) const {
    const QMutexLocker lock(&m_mutex);
    const QVariant value = m_settings->value(key);
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value.toString();
}

std::optional<QStringList> PreferencesStore::getStringList(const QString& key) const {
    const QMutexLocker lock(&m_mutex);
    if (!m_settings->contains(key)) {
        return std::nullopt;
    }
    return asStringList(m_settings->value(key));
}

bool PreferencesStore::contains(const QString& key) const {
    const QMutexLocker lock(&m_mutex);
    return m_settings->contains(key);
}

void PreferencesStore::setBool(const QString& key, bool value) {
    const QVariant v(value);
    write(key, &v);
}

void PreferencesStore::setInt(const QString& key, qint64 value) {
    const QVariant v(value);
    write(key, &v);
}

void PreferencesStore::setDouble(const QString& key, double value) {
    const QVariant v(value);
    write(key, &v);
}

void PreferencesStore::setString(const QString& key, const QString& value) {
    const QVariant v(value);
    write(key, &v);
}

void PreferencesStore::setStringList(const QString& key, const QStringList& value) {
    const QVariant v(value);
    write(key, &v);
}

void PreferencesStore::remove(const QString& key) {
    write(key, nullptr);
}

QString PreferencesStore::fileName() const {
    const QMutexLocker lock(&m_mutex);
    return m_settings->fileName();
}

void PreferencesStore::write(const QString& key, const QVariant* value) {
    const QMutexLocker lock(&m_mutex);
    const bool existed = m_settings->contains(key);
    const QVariant previous = m_settings->value(key);
    if (value != nullptr) {
        m_settings->setValue(key, *value);
    } else {
        m_settings->remove(key);
    }
    m_settings->sync();
    if (m_settings->status() != QSettings::NoError) {
        const bool badFormat = m_settings->status() == QSettings::FormatError;
        // Take back the change that did not reach the disk, so reads do not claim otherwise.
        if (existed) {
            m_settings->setValue(key, previous);
        } else {
            m_settings->remove(key);
        }
        throw engine::FileSystemError(badFormat ? "Preferences file is damaged"
                                                : "Cannot write preferences",
                                      m_settings->fileName().toStdString());
    }
}

} // namespace selvarin::records
