#pragma once
#include "core/api/api_exception.h"
#include "utils/json_utils.h"

#include <QCoro/QCoroTask>
#include <QByteArray>
#include <QString>
#include <chrono>
#include <functional>
#include <optional>

// The upload engine shared by every import that sends its rows in chunks
// (retail, wholesale, goods receipts). It knows nothing of the rows: the
// caller writes the body of the rows [begin, end) when asked and sends a
// written body, so only the chunk on the wire and the next one are ever
// written.

namespace chunked_upload {

inline constexpr qsizetype kChunkSize = 2000;
inline constexpr int kAttempts = 3;

// How long the step that ends an import (the finalize, the goods receipts'
// last chunk) is awaited: the server moves every line of the file in and
// takes out what it replaces before it answers, minutes for a large
// replacing file on a busy server. Never shorter than the client's own
// limit (`requestLimit`, ApiClient::timeout()).
inline constexpr std::chrono::minutes kFinishWait{30};
std::chrono::milliseconds finishLimit(std::chrono::milliseconds requestLimit);

// Whether a failure of the step that ends an import came without an answer
// (no answer in time, the connection lost): the server may still be
// finishing the import, so it is neither retried nor taken back.
bool unanswered(const std::exception &e);
// The error of an import whose ending step went unanswered: it is not said
// to have failed, since the server may store it yet (StillFinishing).
QString stillFinishingText();
class StillFinishing : public TesmorException
{
public:
    StillFinishing() : TesmorException(stillFinishingText()) {}
};

// Writes the body of rows [begin, end). It runs on a worker thread while the
// chunk before it is on the wire, so it reads only what stays unchanged until
// the upload ends (the rows, copies of the rest) and touches no QObject.
using WriteChunk = std::function<QByteArray(qsizetype begin, qsizetype end)>;
// Sends one written body and returns what the server acknowledged for it
// (its "inserted" count). Throws on any failure; the chunk is then retried
// with the same body. `last`: the file's last chunk (an import whose last
// chunk ends it waits for it as for a finalize: finishLimit).
using PostChunk = std::function<QCoro::Task<qint64>(QByteArray body, bool last)>;
// Waits before retry number `failedAttempt` (1 after the first failure).
using RetryPause = std::function<QCoro::Task<void>(int failedAttempt)>;
using Progress = std::function<void(double)>;

// Waits step × failedAttempt (600 ms, then 1200 ms for sales).
RetryPause linearPause(std::chrono::milliseconds step);
// No wait at all (imports whose protocol retries at once).
RetryPause noPause();

// Sends `total` rows in consecutive chunks strictly one after another (a
// chunk goes out only once the one before it is acknowledged), each tried up
// to three times with `pause` before a retry. The next chunk's body is
// written on a worker thread while the one before it is on the wire, so it
// goes out as soon as the answer comes; it is never sent once a chunk has
// failed, and the upload ends only after that writing has ended. `onProgress`
// gets sent ÷ total once per acknowledged chunk (the last exactly 1). The
// third failure of a chunk is rethrown. Returns the sum of the acknowledged
// counts.
QCoro::Task<qint64> sendInChunks(qsizetype total, WriteChunk write, PostChunk post, Progress onProgress,
                                 RetryPause pause, qsizetype chunkSize = kChunkSize);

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
    std::function<QByteArray(qint64 importId, qsizetype begin, qsizetype end)> write; // as WriteChunk
    PostChunk post;                                                                   // "inserted"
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
// server dropped itself, or is finishing, stays as the server has it. A
// finalize that goes unanswered (unanswered()) takes nothing back: the
// server may be finishing it; it fails with stillFinishingText().
QCoro::Task<UploadSalesResult> runImport(qsizetype total, ImportCalls calls, Progress onProgress, RetryPause pause);

} // namespace chunked_upload
