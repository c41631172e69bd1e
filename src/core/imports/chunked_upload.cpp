#include "chunked_upload.h"

#include "core/api/api_exception.h"
#include "core/sales/sales_api_exception.h"
#include "utils/coro_timer.h"

#include <QDebug>
#include <algorithm>
#include <exception>

namespace chunked_upload {

RetryPause linearPause(std::chrono::milliseconds step)
{
    // Never shorter than asked (a precise timer): the pause is a lower bound
    // the server side may rely on.
    return [step](int failedAttempt) -> QCoro::Task<void> {
        co_await tesmor::sleepFor(step * failedAttempt);
    };
}

RetryPause noPause()
{
    return [](int) -> QCoro::Task<void> { co_return; };
}

QCoro::Task<qint64> sendInChunks(qsizetype total, SendChunk send, Progress onProgress, RetryPause pause,
                                 qsizetype chunkSize)
{
    chunkSize = std::max<qsizetype>(1, chunkSize);
    qint64 acknowledged = 0;
    qsizetype sent = 0;
    for (qsizetype begin = 0; begin < total; begin += chunkSize) {
        const qsizetype end = std::min(total, begin + chunkSize);
        qint64 inserted = 0;
        for (int attempt = 1;; ++attempt) {
            std::exception_ptr failure;
            try {
                auto sending = send(begin, end);
                inserted = co_await std::move(sending);
            } catch (const std::exception &e) {
                // A chunk the server refused is refused again: its answer
                // says why, and a second try would only hide it (a refused
                // last chunk drops its upload, whose next chunk is unknown).
                if (isRefusal(e))
                    throw;
                failure = std::current_exception();
            } catch (...) {
                failure = std::current_exception();
            }
            if (!failure)
                break;
            if (attempt >= kAttempts)
                std::rethrow_exception(failure);
            if (pause) {
                auto waiting = pause(attempt);
                co_await std::move(waiting);
            }
        }
        sent += end - begin;
        if (onProgress)
            onProgress(std::clamp(double(sent) / double(total), 0.0, 1.0));
        acknowledged += inserted;
    }
    co_return acknowledged;
}

QCoro::Task<void> discardQuietly(std::function<QCoro::Task<void>()> discard)
{
    try {
        auto discarding = discard();
        co_await std::move(discarding);
    } catch (const std::exception &e) {
        // Not found (the server dropped it), finishing, or unreachable: the
        // server's own expiry takes what is left.
        qInfo().noquote() << "unfinished import not taken back:" << exceptionText(e);
    } catch (...) {
        qInfo() << "unfinished import not taken back";
    }
}

QCoro::Task<UploadSalesResult> runImport(qsizetype total, ImportCalls calls, Progress onProgress, RetryPause pause)
{
    UploadSalesResult result;
    if (total <= 0)
        co_return result;
    auto starting = calls.start();
    const qint64 importId = co_await std::move(starting);
    if (importId < 1)
        throw SalesApiException(QStringLiteral("Ne mogu startati import (import_id=0)"));

    auto chunk = calls.chunk;
    SendChunk send = [chunk, importId](qsizetype begin, qsizetype end) { return chunk(importId, begin, end); };
    Json stats;
    std::exception_ptr failure;
    try {
        auto sending = sendInChunks(total, std::move(send), std::move(onProgress), std::move(pause));
        result.inserted = co_await std::move(sending);
        auto finalizing = calls.finalize(importId);
        stats = co_await std::move(finalizing);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (calls.discard)
            co_await discardQuietly([discard = calls.discard, importId] { return discard(importId); });
        std::rethrow_exception(failure);
    }
    result.periodFrom = tesmor::json::textOpt(tesmor::json::at(stats, "period_from"));
    result.periodTo = tesmor::json::textOpt(tesmor::json::at(stats, "period_to"));
    result.lineCount = tesmor::json::intFromText(tesmor::json::at(stats, "line_count"));
    result.replacedDocuments = tesmor::json::intFromText(tesmor::json::at(stats, "replaced_documents")).value_or(0);
    co_return result;
}

} // namespace chunked_upload
