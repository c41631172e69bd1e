#pragma once
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QThreadPool;

namespace tesmor::imports {

// Runs `work` on a worker thread and hands its result back to the awaiting
// coroutine. Whatever the work throws arrives as a TesmorException carrying
// the failure's text ("Parse error" when it has none), so a screen shows a
// reader's Croatian message as it shows any other failure. `pool` picks the
// threads (the global pool when null).
QCoro::Task<void> runInWorker(std::function<void()> work, QThreadPool *pool = nullptr);

template <typename T>
QCoro::Task<T> runInWorker(std::function<T()> work, QThreadPool *pool = nullptr)
{
    auto result = std::make_shared<std::optional<T>>();
    std::function<void()> job = [work = std::move(work), result] { result->emplace(work()); };
    QCoro::Task<void> running = runInWorker(std::move(job), pool);
    co_await std::move(running);
    co_return T(std::move(**result));
}

} // namespace tesmor::imports
