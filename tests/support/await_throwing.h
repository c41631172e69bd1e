#pragma once
// QCoro::waitFor never returns when the awaited task throws (its event loop is
// left running). These run the task inside a catching coroutine instead and
// rethrow on the caller's side.
#include <QCoro/QCoroTask>
#include <exception>
#include <optional>

namespace awaitdetail {
template <typename T> QCoro::Task<void> capture(QCoro::Task<T> task, std::optional<T> &value, std::exception_ptr &error)
{
    try {
        value = co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
}
inline QCoro::Task<void> captureVoid(QCoro::Task<void> task, std::exception_ptr &error)
{
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
}
} // namespace awaitdetail

template <typename T> T awaitThrowing(QCoro::Task<T> &&task)
{
    std::optional<T> value;
    std::exception_ptr error;
    QCoro::waitFor(awaitdetail::capture(std::move(task), value, error));
    if (error)
        std::rethrow_exception(error);
    return std::move(*value);
}

inline void awaitThrowing(QCoro::Task<void> &&task)
{
    std::exception_ptr error;
    QCoro::waitFor(awaitdetail::captureVoid(std::move(task), error));
    if (error)
        std::rethrow_exception(error);
}
