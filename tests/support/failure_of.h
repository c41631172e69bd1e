#pragma once
// The error text of a task that should fail; empty when it succeeded. (A
// throwing task must not reach QCoro::waitFor directly: its loop never quits.)
#include "core/api/api_exception.h"
#include "support/test_env.h"

template <typename T> QString failureOf(QCoro::Task<T> &&task)
{
    return await([](QCoro::Task<T> t) -> QCoro::Task<QString> {
        try {
            co_await std::move(t);
        } catch (const std::exception &e) {
            co_return exceptionText(e);
        }
        co_return QString();
    }(std::move(task)));
}

// The ApiException a task raised, for its status and body; one with the
// message "none" when it succeeded.
template <typename T> ApiException apiFailureOf(QCoro::Task<T> &&task)
{
    try {
        await(std::move(task));
    } catch (const ApiException &e) {
        return e;
    }
    return ApiException(QStringLiteral("none"));
}
