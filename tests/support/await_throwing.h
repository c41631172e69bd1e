#pragma once
// await() of test_env.h never returns when the task throws (the nested loop is
// only quit on success). awaitThrowing() runs the task to its end and rethrows
// its exception in the caller, so a failing call fails the test instead of
// hanging it.
#include <QCoro/QCoroTask>
#include <exception>
#include <optional>

namespace tesmor::test {

template <typename T> struct Outcome
{
    std::optional<T> value;
    std::exception_ptr error;
};
struct VoidOutcome
{
    std::exception_ptr error;
};

template <typename T> QCoro::Task<Outcome<T>> captureOutcome(QCoro::Task<T> task)
{
    Outcome<T> out;
    try {
        out.value = co_await std::move(task);
    } catch (...) {
        out.error = std::current_exception();
    }
    co_return out;
}

inline QCoro::Task<VoidOutcome> captureOutcome(QCoro::Task<void> task)
{
    VoidOutcome out;
    try {
        co_await std::move(task);
    } catch (...) {
        out.error = std::current_exception();
    }
    co_return out;
}

} // namespace tesmor::test

template <typename T> T awaitThrowing(QCoro::Task<T> &&task)
{
    auto out = QCoro::waitFor(tesmor::test::captureOutcome(std::move(task)));
    if (out.error)
        std::rethrow_exception(out.error);
    return std::move(*out.value);
}

inline void awaitThrowing(QCoro::Task<void> &&task)
{
    auto out = QCoro::waitFor(tesmor::test::captureOutcome(std::move(task)));
    if (out.error)
        std::rethrow_exception(out.error);
}
