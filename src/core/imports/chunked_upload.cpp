#include "chunked_upload.h"

#include "core/api/api_exception.h"
#include "core/sales/sales_api_exception.h"
#include "utils/coro_timer.h"

#include <QCoro/QCoroFuture>
#include <QDebug>
#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>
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

namespace {

// A chunk's body as the worker wrote it, or what writing it threw.
struct Written
{
    QByteArray body;
    std::exception_ptr failure;
};

QFuture<Written> writeOnWorker(const WriteChunk &write, qsizetype begin, qsizetype end)
{
    return QtConcurrent::run([write, begin, end] {
        Written w;
        try {
            w.body = write(begin, end);
        } catch (...) {
            w.failure = std::current_exception();
        }
        return w;
    });
}

} // namespace

QCoro::Task<qint64> sendInChunks(qsizetype total, WriteChunk write, PostChunk post, Progress onProgress,
                                 RetryPause pause, qsizetype chunkSize)
{
    chunkSize = std::max<qsizetype>(1, chunkSize);
    qint64 acknowledged = 0;
    if (total <= 0)
        co_return acknowledged;
    qsizetype sent = 0;
    QFuture<Written> next = writeOnWorker(write, 0, std::min(total, chunkSize));
    std::exception_ptr failure;
    for (qsizetype begin = 0; begin < total && !failure; begin += chunkSize) {
        const qsizetype end = std::min(total, begin + chunkSize);
        Written written = co_await qCoro(next).waitForFinished();
        next = {};
        if (written.failure) {
            failure = written.failure;
            break;
        }
        // Written while this chunk is on the wire; sent only after its answer.
        if (end < total)
            next = writeOnWorker(write, end, std::min(total, end + chunkSize));
        qint64 inserted = 0;
        const bool last = end >= total;
        for (int attempt = 1;; ++attempt) {
            std::exception_ptr attemptFailure;
            bool refused = false;
            try {
                auto sending = post(written.body, last);
                inserted = co_await std::move(sending);
            } catch (const std::exception &e) {
                // A chunk the server refused is refused again: its answer
                // says why, and a second try would only hide it (a refused
                // last chunk drops its upload, whose next chunk is unknown).
                // A last chunk that went unanswered may still be ending its
                // upload on the server: sent again, it would end it twice.
                refused = isRefusal(e) || (last && unanswered(e));
                attemptFailure = std::current_exception();
            } catch (...) {
                attemptFailure = std::current_exception();
            }
            if (!attemptFailure)
                break;
            if (refused || attempt >= kAttempts) {
                failure = attemptFailure;
                break;
            }
            if (pause) {
                auto waiting = pause(attempt);
                co_await std::move(waiting);
            }
        }
        if (failure)
            break;
        sent += end - begin;
        if (onProgress)
            onProgress(std::clamp(double(sent) / double(total), 0.0, 1.0));
        acknowledged += inserted;
    }
    // The next body may still be being written: nothing of the upload goes
    // on after it has ended.
    if (next.isValid())
        co_await qCoro(next).waitForFinished();
    if (failure)
        std::rethrow_exception(failure);
    co_return acknowledged;
}

std::chrono::milliseconds finishLimit(std::chrono::milliseconds requestLimit)
{
    return std::max<std::chrono::milliseconds>(kFinishWait, requestLimit);
}

bool unanswered(const std::exception &e)
{
    const auto *a = dynamic_cast<const ApiException *>(&e);
    return a && a->statusCode() == 0;
}

QString stillFinishingText()
{
    return QString::fromUtf8("Poslužitelj nije javio kraj uvoza, a možda ga još dovršava. "
                             "Provjerite popis uvoza za nekoliko minuta prije nego što datoteku učitate ponovo.");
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

    WriteChunk write = [write = calls.write, importId](qsizetype begin, qsizetype end) {
        return write(importId, begin, end);
    };
    Json stats;
    std::exception_ptr failure;
    bool finalizing = false;
    try {
        auto sending = sendInChunks(total, std::move(write), calls.post, std::move(onProgress), std::move(pause));
        result.inserted = co_await std::move(sending);
        finalizing = true;
        auto ending = calls.finalize(importId);
        stats = co_await std::move(ending);
    } catch (const std::exception &e) {
        if (finalizing && unanswered(e)) {
            qWarning().noquote() << "import" << importId << "finalize unanswered:" << exceptionText(e);
            throw StillFinishing();
        }
        failure = std::current_exception();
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
