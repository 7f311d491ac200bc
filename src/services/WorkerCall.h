#pragma once

#include "ProgressRelay.h"

#include "engine/crypto/Crypto.h"

#include <QCoroFuture>
#include <QException>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>

namespace selvarin::services {

using ProgressReport = std::function<void(double)>;

// Runs blocking work on a pool thread and awaits it without blocking the caller's event loop.
// The work reports progress through the function it is given; onProgress then runs on the
// caller's thread, for every report and in order, before the call ends and never after. Exceptions
// of the work reach the caller as they were thrown.
template <typename T>
QCoro::Task<T> runOnWorker(QThreadPool* pool, std::function<T(const ProgressReport&)> work,
                           ProgressReport onProgress = {}) {
    const auto relay =
        onProgress ? std::make_shared<ProgressRelay>(std::move(onProgress)) : nullptr;
    const ProgressReport report = [relay](double progress) {
        if (relay) {
            relay->post(progress);
        }
    };
    QFuture<T> future = QtConcurrent::run(pool, [work, report] {
        const engine::crypto::ThreadStateRelease release;
        return work(report);
    });
    const auto ended = [&relay] {
        if (relay) {
            relay->close();
        }
    };
    std::exception_ptr error;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await future;
            ended();
            co_return;
        } else {
            T result = co_await future;
            ended();
            co_return result;
        }
    } catch (const QUnhandledException& wrapped) {
        error = wrapped.exception() ? wrapped.exception() : std::current_exception();
    } catch (...) {
        error = std::current_exception();
    }
    ended();
    std::rethrow_exception(error);
}

} // namespace selvarin::services
