#pragma once

#include "Timings.h"
#include "WorkerPools.h"
#include "services/accounts/AccountService.h"
#include "services/autoencryption/AutoEncryptionService.h"
#include "services/files/DecryptionLockout.h"
#include "services/files/IsolateEncryptionService.h"
#include "services/files/ManuallyEncryptedFiles.h"
#include "services/files/RunningFileBatches.h"
#include "services/hidden/HiddenFilesService.h"
#include "services/settings/SettingsService.h"

namespace selvarin::records {
class PreferencesStore;
}

namespace selvarin::services {

// The services of one process, built once by its composition root over the preferences store it
// chose and handed down to whatever needs them; tests build their own over a store in a
// temporary folder. Declared in the order they are built: the pools first and gone last, so no
// service outlives the threads its work runs on.
class AppServices final {
public:
    explicit AppServices(records::PreferencesStore& store, Timings timings = {});
    ~AppServices();
    AppServices(const AppServices&) = delete;
    AppServices& operator=(const AppServices&) = delete;

    [[nodiscard]] records::PreferencesStore& store() const noexcept { return m_store; }
    [[nodiscard]] const Timings& timings() const noexcept { return m_timings; }
    [[nodiscard]] WorkerPools& pools() noexcept { return m_pools; }
    [[nodiscard]] IsolateEncryptionService& fileJobs() noexcept { return m_fileJobs; }
    [[nodiscard]] AccountService& accounts() noexcept { return m_accounts; }
    [[nodiscard]] AutoEncryptionService& autoEncryption() noexcept { return m_autoEncryption; }
    [[nodiscard]] HiddenFilesService& hiddenFiles() noexcept { return m_hiddenFiles; }
    [[nodiscard]] SettingsService& settings() noexcept { return m_settings; }
    // The containers the encrypt flow made in this process.
    [[nodiscard]] ManuallyEncryptedFiles& manuallyEncryptedFiles() noexcept {
        return m_manuallyEncryptedFiles;
    }
    [[nodiscard]] RunningFileBatches& runningFileBatches() noexcept { return m_runningFileBatches; }
    // The wrong-key count as stored now, blocking for the program's lockout time.
    [[nodiscard]] DecryptionLockout decryptionLockout() const {
        return DecryptionLockout(m_store, m_timings.lockoutBlock);
    }

private:
    records::PreferencesStore& m_store;
    const Timings m_timings;
    WorkerPools m_pools;
    IsolateEncryptionService m_fileJobs;
    AccountService m_accounts;
    AutoEncryptionService m_autoEncryption;
    HiddenFilesService m_hiddenFiles;
    SettingsService m_settings;
    ManuallyEncryptedFiles m_manuallyEncryptedFiles;
    RunningFileBatches m_runningFileBatches;
};

} // namespace selvarin::services
