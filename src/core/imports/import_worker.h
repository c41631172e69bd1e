#pragma once
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace tesmor::imports {

// Runs `work` on a worker thread and hands its result back to the awaiting
// coroutine. Whatever the work throws arrives as a TesmorException carrying
// the failure's text ("Parse error" when it has none), so a screen shows a
// reader's Croatian message as it shows any other failure.
QCoro::Task<void> runInWorker(std::function<void()> work);

template <typename T>
QCoro::Task<T> runInWorker(std::function<T()> work)
{
    auto result = std::make_shared<std::optional<T>>();
    std::function<void()> job = [work = std::move(work), result] { result->emplace(work()); };
    QCoro::Task<void> running = runInWorker(std::move(job));
    co_await std::move(running);
    co_return T(std::move(**result));
}

} // namespace tesmor::imports
