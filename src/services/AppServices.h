#pragma once

#include "AccountService.h"
#include "AutoEncryptionService.h"
#include "HiddenFilesService.h"
#include "IsolateEncryptionService.h"
#include "Timings.h"
#include "WorkerPools.h"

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

private:
    records::PreferencesStore& m_store;
    const Timings m_timings;
    WorkerPools m_pools;
    IsolateEncryptionService m_fileJobs;
    AccountService m_accounts;
    AutoEncryptionService m_autoEncryption;
    HiddenFilesService m_hiddenFiles;
};

} // namespace selvarin::services
