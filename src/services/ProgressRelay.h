#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace selvarin::services {

// Carries a worker's progress to the thread that started the work: every value, in order, before
// the work's end is taken there, and none after. A queued signal alone cannot promise that: work
// that ends before its caller awaits it lets the caller go on at once, and a progress message
// still queued then would arrive after the end (a progress dialog shown again after its close).
// Here the worker queues its values and asks the caller's thread to take them; close(), on the
// caller's thread once the work has ended, takes what is left and shuts the relay.
class ProgressRelay final : public std::enable_shared_from_this<ProgressRelay> {
public:
    // Made on the caller's thread, where onProgress will run.
    explicit ProgressRelay(std::function<void(double)> onProgress);
    ProgressRelay(const ProgressRelay&) = delete;
    ProgressRelay& operator=(const ProgressRelay&) = delete;

    // On the worker's thread.
    void post(double progress);
    // On the caller's thread.
    void close();

private:
    void deliver();

    std::function<void(double)> m_onProgress;
    // Lives on the caller's thread; queued deliveries run there and die with it.
    std::shared_ptr<QObject> m_context;
    std::mutex m_mutex;
    std::vector<double> m_queued;
    bool m_closed = false;
};

} // namespace selvarin::services
