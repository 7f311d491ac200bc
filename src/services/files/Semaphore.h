#pragma once

#include <QObject>

#include <coroutine>
#include <deque>

namespace selvarin::services {

// A counting semaphore for coroutines on one thread's event loop: no locks, and waiters are served
// strictly in the order in which they called acquire(). A released permit passes straight to the
// first waiter, which resumes from the event loop rather than inside release().
class Semaphore final {
public:
    explicit Semaphore(int permits);
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    class Acquire {
    public:
        explicit Acquire(Semaphore* semaphore)
            : m_semaphore(semaphore) {}
        bool await_ready() const noexcept;
        void await_suspend(std::coroutine_handle<> waiter);
        void await_resume() const noexcept {}

    private:
        Semaphore* m_semaphore;
    };

    [[nodiscard]] Acquire acquire() { return Acquire(this); }
    void release();

    [[nodiscard]] int freePermits() const noexcept { return m_free; }
    [[nodiscard]] std::size_t waiting() const noexcept { return m_waiters.size(); }

private:
    int m_free;
    std::deque<std::coroutine_handle<>> m_waiters;
    QObject m_context; // resumptions are queued on the thread that owns the semaphore
};

} // namespace selvarin::services
