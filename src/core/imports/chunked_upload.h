#pragma once
#include "utils/json_utils.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

// The upload engine shared by every import that sends its rows in chunks
// (retail, wholesale, goods receipts). It knows nothing of the rows: the
// caller encodes and sends the rows [begin, end) when asked, so only the
// chunk on the wire is ever encoded.

namespace chunked_upload {

inline constexpr qsizetype kChunkSize = 2000;
inline constexpr int kAttempts = 3;

// Sends rows [begin, end) and returns what the server acknowledged for them
// (its "inserted" count). Throws on any failure; the chunk is then retried.
using SendChunk = std::function<QCoro::Task<qint64>(qsizetype begin, qsizetype end)>;
// Waits before retry number `failedAttempt` (1 after the first failure).
using RetryPause = std::function<QCoro::Task<void>(int failedAttempt)>;
using Progress = std::function<void(double)>;

// Waits step × failedAttempt (600 ms, then 1200 ms for sales).
RetryPause linearPause(std::chrono::milliseconds step);
// No wait at all (imports whose protocol retries at once).
RetryPause noPause();

// Sends `total` rows in consecutive chunks strictly one after another, each
// tried up to three times with `pause` before a retry. `onProgress` gets
// sent ÷ total once per acknowledged chunk (the last exactly 1). The third
// failure of a chunk is rethrown. Returns the sum of the acknowledged counts.
QCoro::Task<qint64> sendInChunks(qsizetype total, SendChunk send, Progress onProgress, RetryPause pause,
                                 qsizetype chunkSize = kChunkSize);

} // namespace chunked_upload

// The outcome of one start → chunks → finalize import.
struct UploadSalesResult
{
    qint64 inserted = 0;
    std::optional<QString> periodFrom;
    std::optional<QString> periodTo;
    std::optional<qint64> lineCount;
    // Documents of earlier imports that this one replaced (the server stores
    // a document once).
    qint64 replacedDocuments = 0;
    bool operator==(const UploadSalesResult &) const = default;
};

namespace chunked_upload {

// The three calls of the start → chunks → finalize protocol, each bound to an
// API class's own endpoints, and the taking back of an unfinished import.
struct ImportCalls
{
    std::function<QCoro::Task<qint64>()> start;                                      // the import id
    std::function<QCoro::Task<qint64>(qint64 importId, qsizetype begin, qsizetype end)> chunk; // "inserted"
    std::function<QCoro::Task<Json>(qint64 importId)> finalize;                      // the stats object
    std::function<QCoro::Task<void>(qint64 importId)> discard;                       // may be empty
};

// Runs `discard` (an unfinished upload taken back after it failed) and
// swallows what that throws: the upload's own failure is what is told.
QCoro::Task<void> discardQuietly(std::function<QCoro::Task<void>()> discard);

// No rows: nothing is sent. An import id below 1 fails with
// "Ne mogu startati import (import_id=0)" before any chunk. A chunk or
// finalize that fails (a refusal included) takes the started import back
// through `calls.discard`, so its lines do not wait on the server; one the
// server dropped itself, or is finishing, stays as the server has it.
QCoro::Task<UploadSalesResult> runImport(qsizetype total, ImportCalls calls, Progress onProgress, RetryPause pause);

} // namespace chunked_upload
