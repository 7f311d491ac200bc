#include "AppServices.h"

namespace selvarin::services {

AppServices::AppServices(records::PreferencesStore& store, Timings timings)
    : m_store(store)
    , m_timings(timings)
    , m_fileJobs(*m_pools.fileJobs())
    , m_accounts(store, m_pools)
    , m_autoEncryption(store, m_pools, m_timings)
    , m_hiddenFiles(store, m_pools)
    , m_settings(store) {}

AppServices::~AppServices() {
    // Work in hand may still reach into a service: it ends before any service goes.
    m_pools.waitForDone();
}

} // namespace selvarin::services
