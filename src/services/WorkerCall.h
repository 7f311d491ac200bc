#pragma once

#include "FileJobMessages.h"

#include "engine/Crypto.h"

#include <QCoroFuture>
#include <QException>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <functional>

namespace selvarin::services {

using ProgressReport = std::function<void(double)>;

// Runs blocking work on a pool thread and awaits it without blocking the caller's event loop.
// The work reports progress through the function it is given; onProgress then runs on the
// caller's thread, never after the call has ended. Exceptions of the work reach the caller as
// they were thrown.
template <typename T>
QCoro::Task<T> runOnWorker(QThreadPool* pool, std::function<T(const ProgressReport&)> work,
                           ProgressReport onProgress = {}) {
    const auto channel = std::shared_ptr<detail::ReplyChannel>(
        new detail::ReplyChannel, [](detail::ReplyChannel* c) { c->deleteLater(); });
    if (onProgress) {
        QObject::connect(channel.get(), &detail::ReplyChannel::progressReceived, channel.get(),
                         [onProgress](double progress) { onProgress(progress); });
    }
    const ProgressReport report = [channel](double progress) {
        emit channel->progressReceived(progress);
    };
    QFuture<T> future = QtConcurrent::run(pool, [work, report] {
        const engine::crypto::ThreadStateRelease release;
        return work(report);
    });
    std::exception_ptr error;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await future;
            QObject::disconnect(channel.get(), nullptr, nullptr, nullptr);
            co_return;
        } else {
            T result = co_await future;
            QObject::disconnect(channel.get(), nullptr, nullptr, nullptr);
            co_return result;
        }
    } catch (const QUnhandledException& wrapped) {
        error = wrapped.exception() ? wrapped.exception() : std::current_exception();
    } catch (...) {
        error = std::current_exception();
    }
    QObject::disconnect(channel.get(), nullptr, nullptr, nullptr);
    std::rethrow_exception(error);
}

} // namespace selvarin::services
