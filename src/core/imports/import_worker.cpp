#include "core/imports/import_worker.h"
#include "core/api/api_exception.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QString>
#include <QtConcurrent/QtConcurrentRun>

namespace tesmor::imports {

QCoro::Task<void> runInWorker(std::function<void()> work, QThreadPool *pool)
{
    // The worker hands back the failure's text, or nothing when it succeeded:
    // an exception must not cross into the awaiting thread by itself.
    auto job = [work = std::move(work)]() -> std::optional<QString> {
        try {
            work();
            return std::nullopt;
        } catch (const std::exception &e) {
            return exceptionText(e);
        } catch (...) {
            return QString();
        }
    };
    QFuture<std::optional<QString>> future =
        pool ? QtConcurrent::run(pool, std::move(job)) : QtConcurrent::run(std::move(job));
    const std::optional<QString> failure = co_await qCoro(future).waitForFinished();
    if (failure)
        throw TesmorException(failure->isEmpty() ? QStringLiteral("Parse error") : *failure);
}

} // namespace tesmor::imports
