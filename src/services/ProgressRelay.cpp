/*
 * Carries progress values from a worker thread to the thread that owns the context object. Values
 * are queued under the mutex and then handed over by queued invocations. close() hands over what
 * remains, then turns away any further post or delivery.
 */
#include "ProgressRelay.h"

#include <QMetaObject>

namespace selvarin::services {

ProgressRelay::ProgressRelay(std::function<void(double)> onProgress)
    : m_onProgress(std::move(onProgress))
    , m_context(new QObject, [](QObject* context) { context->deleteLater(); }) {}

void ProgressRelay::post(double progress) {
    {
        const std::lock_guard lock(m_mutex);
        if (m_closed) {
            return;
        }
        m_queued.push_back(progress);
        // Only a post into an empty queue schedules a delivery: posts of 0.1 and 0.2 made before
        // the first delivery runs are both handed over by that one delivery.
        if (m_queued.size() > 1) {
            return; // a delivery is already on its way and takes this one too
        }
    }
    QMetaObject::invokeMethod(
        m_context.get(), [relay = shared_from_this()] { relay->deliver(); }, Qt::QueuedConnection);
}

void ProgressRelay::deliver() {
    std::vector<double> values;
    {
        const std::lock_guard lock(m_mutex);
        if (m_closed) {
            return;
        }
        // Swapping empties the queue, so the next post schedules a fresh delivery; the callbacks
        // then run outside the lock.
        values.swap(m_queued);
    }
    for (const double value : values) {
        m_onProgress(value);
    }
}

void ProgressRelay::close() {
    deliver();
    const std::lock_guard lock(m_mutex);
    m_closed = true;
    m_queued.clear();
}

} // namespace selvarin::services
