#pragma once

#include <QCoroTask>
#include <QTest>

#include <exception>
#include <optional>
#include <stdexcept>

namespace selvarin::testing {

namespace detail {
template <typename T>
QCoro::Task<void> collect(QCoro::Task<T> task, std::optional<T>* result, std::exception_ptr* error,
                          bool* done) {
    try {
        *result = co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}
} // namespace detail

// Runs the event loop until the task ends, then gives its result or rethrows its error. Tests
// only: application code awaits instead.
template <typename T> T finish(QCoro::Task<T> task, int timeoutMs = 60'000) {
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    QCoro::Task<void> collector = detail::collect(std::move(task), &result, &error, &done);
    if (!QTest::qWaitFor([&] { return done; }, timeoutMs)) {
        throw std::runtime_error("task did not finish in time");
    }
    if (error) {
        std::rethrow_exception(error);
    }
    return std::move(*result);
}

} // namespace selvarin::testing
