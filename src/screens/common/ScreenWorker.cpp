/*
 * Lazily creates one process-wide pool with a single thread, so work queued on it runs in order.
 */
#include "screens/common/ScreenWorker.h"

#include <QThreadPool>

namespace selvarin::screens {

QThreadPool* screenWorker() {
    static QThreadPool* pool = [] {
        auto* created = new QThreadPool;
        created->setMaxThreadCount(1);
        return created;
    }();
    return pool;
}

} // namespace selvarin::screens
