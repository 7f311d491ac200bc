/*
 * Drives a QCoro task to completion from synchronous test code. finish hands the task to a
 * collector coroutine, which writes the value or the exception into finish's own locals and then
 * sets a done flag. finish spins the Qt event loop until that flag is set. Slot turns void into an
 * empty struct so that the optional result still compiles for Task<void>.
 */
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
    // Catching here brings the task's exception back to finish through error, and done is set on
    // both paths, so the wait ends either way.
    try {
        *result = co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}

inline QCoro::Task<void> collectVoid(QCoro::Task<void> task, std::exception_ptr* error,
                                     bool* done) {
    try {
        co_await std::move(task);
    } catch (...) {
        *error = std::current_exception();
    }
    *done = true;
}

struct Nothing {};
template <typename T> using Slot = std::conditional_t<std::is_void_v<T>, Nothing, T>;

} // namespace detail

// Runs the event loop until the task ends, then gives its result or rethrows its error. Tests
// only: application code awaits instead.
template <typename T> T finish(QCoro::Task<T> task, int timeoutMs = 60'000) {
    std::optional<detail::Slot<T>> result;
    std::exception_ptr error;
    bool done = false;
    QCoro::Task<void> collector;
    if constexpr (std::is_void_v<T>) {
        collector = detail::collectVoid(std::move(task), &error, &done);
    } else {
        collector = detail::collect(std::move(task), &result, &error, &done);
    }
    // A timeout throws instead of returning, so a task that hangs fails the test.
    if (!QTest::qWaitFor([&] { return done; }, timeoutMs)) {
        throw std::runtime_error("task did not finish in time");
    }
    if (error) {
        std::rethrow_exception(error);
    }
    if constexpr (!std::is_void_v<T>) {
        // result holds a value here, because collect skips the assignment only when it stores an
        // error, and an error has already been rethrown.
        return std::move(*result);
    }
}

} // namespace selvarin::testing
