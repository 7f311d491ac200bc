#pragma once

#include "screens/browser/FileStatusLine.h"
#include "screens/browser/PlaintextForViewing.h"
#include "screens/browser/PlaintextPreview.h"

#include <QCoroTask>
#include <QDialog>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace selvarin::platform {
class DefaultApplication;
}
namespace selvarin::services {
class OpenedPlaintextFiles;
class AppServices;
} // namespace selvarin::services
namespace selvarin::ui {
class Navigator;
class UserPrompts;
} // namespace selvarin::ui

namespace selvarin::screens {

// The state and the actions of the encrypted files browser: the listed containers, the keys typed
// during this visit, and viewing, opening, saving, deleting and finding containers. Every action
// catches its own failures and reports them to the user; none is left with a dialog open.
// Decryption, file writes and folder walks run on workers.
class EncryptedFilesBrowser final : public QObject {
    Q_OBJECT
public:
    using FileStatus = FileStatusLine::Status;

    // Dialogs of the browser's own open over the navigator's pages and are known to it.
    EncryptedFilesBrowser(services::AppServices& services,
                          services::OpenedPlaintextFiles& openedFiles, ui::Navigator* navigator,
                          ui::UserPrompts& prompts,
                          std::shared_ptr<platform::DefaultApplication> opener,
                          QObject* parent = nullptr);
    ~EncryptedFilesBrowser() override;

    [[nodiscard]] const QStringList& files() const { return m_files; }
    [[nodiscard]] bool isLoading() const { return m_loading; }
    [[nodiscard]] int cachedKeyCount() const { return static_cast<int>(m_keys.size()); }
    [[nodiscard]] bool hasCachedKey(const QString& path) const { return m_keys.contains(path); }
    [[nodiscard]] bool hasLastUsedKey() const { return m_lastUsedKey.has_value(); }

    // The containers the encrypt flow made and those in watched folders, less hidden ones.
    QCoro::Task<void> loadEncryptedFiles();
    QCoro::Task<void> scanDirectory();
    // Picks one container, lists it and views it.
    QCoro::Task<void> browseForFile();
    // Asks for the key if needed, decrypts without leaving plaintext on disk, shows the viewer.
    QCoro::Task<void> viewEncryptedFile(QString path);
    QCoro::Task<void> deleteEncryptedFile(QString path);
    // One file as deleteEncryptedFile; several with one confirmation that lists them all and a
    // report of what became of each.
    QCoro::Task<void> deleteEncryptedFiles(QStringList paths);
    QCoro::Task<void> manageKeys();

    // The status of each path, in order, from one read of the hidden-files registry.
    [[nodiscard]] QCoro::Task<QList<FileStatus>> fileStatuses(QStringList paths);

signals:
    void filesChanged();
    void loadingChanged(bool loading);
    void keysChanged(int count);

private:
    using Plaintext = PlaintextForViewing::Plaintext;
    struct ViewAttempt {
        bool wrongKey = false;
        Plaintext plaintext;
        PlaintextPreview preview;
    };

    QCoro::Task<void> showFileViewer(QString name, Plaintext plaintext, PlaintextPreview preview);
    // Open viewers show content that only a cached key could open: they go with the keys.
    void closeViewers();
    QCoro::Task<void> saveDecryptedCopy(QString name, Plaintext plaintext);
    QCoro::Task<void> openWithDefaultApp(QString name, Plaintext plaintext);
    // Deletes the container and forgets it everywhere; the error text when that failed. The
    // file may be gone even then: deleted says so.
    struct Removal {
        bool deleted = false;
        QString failure;
    };
    QCoro::Task<Removal> removeContainer(QString path);
    void setLoading(bool loading);
    void cacheKey(const QString& path, const QString& key);
    void forgetKey(const QString& path);

    services::AppServices& m_services;
    services::OpenedPlaintextFiles& m_openedFiles;
    QPointer<ui::Navigator> m_navigator;
    ui::UserPrompts& m_prompts;
    std::shared_ptr<platform::DefaultApplication> m_opener;
    QStringList m_files;
    bool m_loading = true;
    int m_loadGeneration = 0;
    QHash<QString, QString> m_keys;
    std::optional<QString> m_lastUsedKey;
    QList<QPointer<QDialog>> m_viewers;
};

} // namespace selvarin::screens
