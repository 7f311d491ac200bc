#include "AppServices.h"

#include <QCoreApplication>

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
    // Work in hand may still reach into a service, and so may the code that awaits it: a finished
    // job's continuation runs from a posted event, and may hand out more work. Both end before
    // any service goes, so the two are drained in turn.
    for (int round = 0; round < 3; ++round) {
        m_pools.waitForDone();
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::sendPostedEvents();
        }
    }
    m_pools.waitForDone();
}

} // namespace selvarin::services
