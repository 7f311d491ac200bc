/*
 * await_ready takes a free permit at once when one exists; otherwise await_suspend queues the
 * coroutine. release hands a permit to the oldest waiter by queueing its resumption on the event
 * loop, and only raises the free count when nobody is waiting.
 */
#include "services/files/Semaphore.h"

#include <QMetaObject>

namespace selvarin::services {

Semaphore::Semaphore(int permits)
    : m_free(permits) {}

bool Semaphore::Acquire::await_ready() const noexcept {
    if (m_semaphore->m_free > 0) {
        --m_semaphore->m_free;
        return true;
    }
    return false;
}

void Semaphore::Acquire::await_suspend(std::coroutine_handle<> waiter) {
    m_semaphore->m_waiters.push_back(waiter);
}

void Semaphore::release() {
    if (m_waiters.empty()) {
        ++m_free;
        return;
    }
    const std::coroutine_handle<> next = m_waiters.front();
    m_waiters.pop_front();
    // The permit is not added back to m_free, so no later acquire can take it ahead of the waiter
    // that is about to resume.
    QMetaObject::invokeMethod(
        &m_context, [next] { next.resume(); }, Qt::QueuedConnection);
}

} // namespace selvarin::services
