#include "RecordsWorker.h"

#include <QThreadPool>

namespace selvarin::services {

QThreadPool* recordsWorker() {
    // Never destroyed: a job queued by a coroutine late at exit must still find it.
    static QThreadPool* worker = [] {
        auto* pool = new QThreadPool;
        pool->setMaxThreadCount(1);
        pool->setExpiryTimeout(-1);
        return pool;
    }();
    return worker;
}

} // namespace selvarin::services
