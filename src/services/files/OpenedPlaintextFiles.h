#pragma once

#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>

namespace selvarin::services {

// Decrypted files handed to other applications. Each lives in a folder of its own under the
// system temporary folder ("{temp}/selvarin-open-XXXXXX", readable by this user only); the folder
// is removed when its time is up, and every folder still here is removed when the application
// quits, so no plaintext outlives the process that wrote it. One per process, built by the
// application root.
class OpenedPlaintextFiles final : public QObject {
    Q_OBJECT
public:
    OpenedPlaintextFiles();
    ~OpenedPlaintextFiles() override;
    OpenedPlaintextFiles(const OpenedPlaintextFiles&) = delete;
    OpenedPlaintextFiles& operator=(const OpenedPlaintextFiles&) = delete;

    // Blocking: run it on a worker. Writes the bytes as "{folder}/{name}" in a new private folder
    // and returns the file's path; a failure leaves no folder behind.
    [[nodiscard]] static QString write(const QString& name, const char* data, qint64 size);

    // Takes charge of the file's folder: removed at quit at the latest.
    void keep(const QString& file);
    void removeLater(const QString& file, std::chrono::milliseconds delay);
    void removeNow(const QString& file);
    void removeAll();
    [[nodiscard]] int count() const { return static_cast<int>(m_folders.size()); }

private:
    QSet<QString> m_folders;
};

} // namespace selvarin::services
