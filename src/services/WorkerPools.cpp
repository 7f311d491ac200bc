#include "WorkerPools.h"

#include <QThread>

#include <algorithm>

namespace selvarin::services {

WorkerPools::WorkerPools() {
    const int cores = std::max(QThread::idealThreadCount(), 1);
    m_records.setMaxThreadCount(1);
    m_records.setExpiryTimeout(-1);
    m_fileJobs.setMaxThreadCount(std::max(cores, 4));
    m_watchedFiles.setMaxThreadCount(cores);
    m_watcherWalks.setMaxThreadCount(cores);
    // One at a time, so a history write never overlaps another and the hashing stays bounded.
    m_passwordChecks.setMaxThreadCount(1);
    m_screenWork.setMaxThreadCount(cores);
}

WorkerPools::~WorkerPools() {
    waitForDone();
}

void WorkerPools::waitForDone() {
    for (QThreadPool* pool : {&m_screenWork, &m_passwordChecks, &m_watcherWalks, &m_watchedFiles,
                              &m_fileJobs, &m_records}) {
        pool->waitForDone();
    }
}

} // namespace selvarin::services
