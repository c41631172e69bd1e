#pragma once
#include "utils/log_utils.h"
#include "utils/work_group.h"

#include <QCoro/QCoroTask>
#include <QEventLoop>
#include <exception>
#include <optional>

namespace tesmor {

// Starts a task that nobody awaits: it runs on by itself, and a failure it
// lets out is logged with `what` (see logCaught) instead of vanishing inside
// the dropped task. The one way to start work without waiting for it. Started
// inside a WorkGroup's scope (a control's press), the task belongs to that
// group until it ends.
template <typename T> void fireAndForget(QCoro::Task<T> task, const char *what)
{
    std::shared_ptr<WorkGroup> group = WorkGroup::current();
    if (group)
        group->join();
    [](QCoro::Task<T> running, const char *what, std::shared_ptr<WorkGroup> joined) -> QCoro::Task<void> {
        try {
            co_await std::move(running);
        } catch (...) {
            logCaught(what);
        }
        if (joined)
            joined->leave();
    }(std::move(task), what, std::move(group));
}

// Blocking waits on a task. QCoro 0.8's waitFor never returns when the task
// throws (its inner loop is never quit), so everything that blocks on a task
// (start-up, tests, benchmarks) goes through here instead.

template <typename T> T blockingWait(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            result.emplace(co_await std::move(task));
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}

inline void blockingWait(QCoro::Task<void> task)
{
    QEventLoop loop;
    std::exception_ptr error;
    bool done = false;
    auto runner = [&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = runner();
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
}

} // namespace tesmor
