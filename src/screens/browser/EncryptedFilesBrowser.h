#pragma once

#include "screens/browser/ContainerRemoval.h"
#include "screens/browser/SessionKeyCache.h"
#include "screens/browser/list/FileStatusLine.h"
#include "screens/browser/viewer/PlaintextForViewing.h"
#include "screens/browser/viewer/PlaintextPreview.h"

#include <QCoroTask>
#include <QDialog>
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
class AppServices;
class DecryptionLockout;
class OpenedPlaintextFiles;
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
    [[nodiscard]] int cachedKeyCount() const { return m_keys.count(); }
    [[nodiscard]] bool hasCachedKey(const QString& path) const { return m_keys.contains(path); }
    [[nodiscard]] bool hasLastUsedKey() const { return m_keys.lastUsed().has_value(); }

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

    // The key to try on path: its cached one, the last one that opened a file if the user wants
    // it, or one the user types; nullopt when the user gave none or the browser is gone.
    QCoro::Task<std::optional<QString>> keyFor(QString path);
    // Counts a wrong key; true when that blocked decryption (the user was told).
    bool blockedAfterWrongKey(services::DecryptionLockout& lockout, const QString& path);
    QCoro::Task<void> showFileViewer(QString name, Plaintext plaintext, PlaintextPreview preview);
    // Open viewers show content that only a cached key could open: they go with the keys.
    void closeViewers();
    // Deletes the container and forgets it everywhere; the file may be gone even when the
    // removal reports a failure.
    QCoro::Task<ContainerRemoval> removeContainer(QString path);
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
    SessionKeyCache m_keys;
    QList<QPointer<QDialog>> m_viewers;
};

} // namespace selvarin::screens
