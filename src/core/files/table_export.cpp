/*
 * Runs an export as a small pipeline: one page is fetched while the page before it is appended to
 * the workbook on a worker, then the workbook is finished, saved and shown. A table already in
 * memory goes through the same loop as a single page, and the tracker wraps that loop with the
 * progress and cancel flag of a screen. At most one worker call uses the stream at a time, because
 * each write is awaited before the next begins. Failures leave as exceptions, while a cancel or an
 * empty table is an ordinary end.
 */
#include "core/files/table_export.h"

#include "core/api/api_exception.h"
#include "core/imports/import_worker.h"
#include "utils/hr_format.h"

#include <QDir>
#include <algorithm>
#include <exception>

namespace table_export {

QString progressText(const Progress &progress)
{
    // The order is a priority: a cancel hides the saving text, and saving hides the row counts.
    if (progress.cancelling)
        return QStringLiteral("Prekidam export…");
    if (progress.saving)
        return QStringLiteral("Spremam datoteku…");
    if (progress.total)
        return QStringLiteral("Exportiram… %1 / %2 redaka")
            .arg(tesmor::formatIntHr(progress.rows), tesmor::formatIntHr(*progress.total));
    return QStringLiteral("Exportiram… %1 redaka").arg(tesmor::formatIntHr(progress.rows));
}

std::optional<double> fraction(const Progress &progress)
{
    if (progress.saving)
        return 1.0;
    // Without a positive total there is no share to tell, and a zero would be divided by; 50 rows
    // of 200 give 0.25.
    if (!progress.total || *progress.total <= 0)
        return std::nullopt;
    return std::min(1.0, double(progress.rows) / double(*progress.total));
}

QString endText(const End &end)
{
    switch (end.kind) {
    case End::Kind::noData:
        return QStringLiteral("Nema podataka za export.");
    case End::Kind::cancelled:
        return QStringLiteral("Export je prekinut; ništa nije spremljeno.");
    case End::Kind::saved:
        break;
    }
    const QString rows = QStringLiteral("Exportirano redaka: %1.").arg(tesmor::formatIntHr(end.rows));
    return rows + u' ' + end.file.said;
}

namespace {

void tell(const Job &job, Progress progress)
{
    if (job.onProgress)
        job.onProgress(progress);
}

} // namespace

QCoro::Task<End> run(Job job)
{
    End end;
    // Shared with the worker functions, so the stream lives as long as one of them still holds it.
    auto stream = std::make_shared<ExcelExportHelper::Stream>(job.headers);
    Progress progress;
    tell(job, progress);
    // The write of the last page, running on a worker while the next is
    // fetched; always awaited before the stream is touched again or left.
    std::optional<QCoro::Task<void>> writing;
    bool cancelled = false;
    for (qint64 page = 1;; ++page) {
        if (isCancelled(job.cancelled)) {
            cancelled = true;
            break;
        }
        Page next;
        // A failed fetch is held back because the write still running must be awaited first, and
        // C++ allows no co_await inside a catch block.
        std::exception_ptr failure;
        try {
            QCoro::Task<Page> fetching = job.fetchPage(page);
            next = co_await std::move(fetching);
        } catch (...) {
            failure = std::current_exception();
        }
        // If this write fails as well, its exception is the one thrown and the fetch's is dropped.
        if (writing) {
            QCoro::Task<void> pending = std::move(*writing);
            writing.reset();
            co_await std::move(pending);
        }
        if (failure)
            std::rethrow_exception(failure);
        // Asked again because the cancel may have come during the fetch; the page just received is
        // then not written.
        if (isCancelled(job.cancelled)) {
            cancelled = true;
            break;
        }
        if (next.rows.isEmpty())
            break;
        // Counted before the rows are moved into the write function below.
        const qint64 count = next.rows.size();
        // The total never falls below the rows received: two pages of 60 with a stated total of
        // 100 end as 120 of 120.
        progress.total = std::max(next.total, progress.rows + count);
        std::function<void()> write = [stream, rows = std::move(next.rows)] { stream->append(rows); };
        writing.emplace(tesmor::imports::runInWorker(std::move(write)));
        // Rows count as soon as they are handed to the worker, so the progress can run one page
        // ahead of the stream.
        progress.rows += count;
        tell(job, progress);
        if (progress.rows >= next.total)
            break;
    }
    // A write is still pending after a cancel seen at the top of the loop or after the page that
    // filled the total. The stream must not be finished or left before it ends.
    if (writing) {
        QCoro::Task<void> pending = std::move(*writing);
        writing.reset();
        co_await std::move(pending);
    }
    if (cancelled) {
        end.kind = End::Kind::cancelled;
        co_return end;
    }
    // `end` still has its initial kind, noData, and no file is made.
    if (progress.rows == 0)
        co_return end;
    progress.saving = true;
    tell(job, progress);
    std::function<QByteArray()> finish = [stream] { return stream->finish(); };
    QCoro::Task<QByteArray> finishing = tesmor::imports::runInWorker<QByteArray>(std::move(finish));
    const QByteArray bytes = co_await std::move(finishing);
    // The last look at the flag: from here on the file is saved even if a cancel comes.
    if (isCancelled(job.cancelled)) {
        end.kind = End::Kind::cancelled;
        co_return end;
    }
    const QString path = ExcelExportHelper::saveTo(ExcelExportHelper::documentsFolder(), job.fileName, bytes);
    end.kind = End::Kind::saved;
    end.rows = progress.rows;
    QCoro::Task<WrittenFile> showing = showWrittenFile(job.opener, path);
    end.file = co_await std::move(showing);
    co_return end;
}

QCoro::Task<End> runRows(QString fileName, QStringList headers, ExcelExportHelper::Rows rows, FileOpener opener)
{
    const qint64 total = rows.size();
    // Held behind a shared pointer so that copies of the fetch function share one table, and the
    // rows can be moved out instead of copied.
    auto once = std::make_shared<std::optional<ExcelExportHelper::Rows>>(std::move(rows));
    Job job;
    job.fileName = std::move(fileName);
    job.headers = std::move(headers);
    job.opener = std::move(opener);
    job.fetchPage = [once, total](qint64) -> QCoro::Task<Page> {
        Page page;
        page.total = total;
        // The first call hands over all rows, which meets the total and ends the loop; a later
        // call would get a page without rows.
        if (*once) {
            page.rows = std::move(**once);
            once->reset();
        }
        co_return page;
    };
    QCoro::Task<End> running = run(std::move(job));
    End end = co_await std::move(running);
    co_return end;
}

struct Tracker::State
{
    // Turns null when the view model is destroyed, which makes notify() do nothing.
    QPointer<SafeChangeNotifier> owner;
    std::optional<Progress> progress;
    CancelFlag cancelled;

    void notify()
    {
        if (owner)
            owner->safeNotify();
    }
};

Tracker::Tracker(SafeChangeNotifier &owner) : m_state(std::make_shared<State>())
{
    m_state->owner = &owner;
}

std::optional<Progress> Tracker::progress() const { return m_state->progress; }

void Tracker::cancel()
{
    if (!m_state->progress || !m_state->cancelled)
        return;
    ::cancel(m_state->cancelled);
    // Shown at once, since the job's next progress report may be a whole page away.
    m_state->progress->cancelling = true;
    m_state->notify();
}

QCoro::Task<End> Tracker::run(Job job)
{
    // The coroutine holds its own share and uses it instead of `this`, so the tracker may be
    // destroyed while the job runs.
    const std::shared_ptr<State> state = m_state;
    state->cancelled = newCancelFlag();
    state->progress = Progress{};
    state->notify();
    job.cancelled = state->cancelled;
    job.onProgress = [state](Progress p) {
        // The job's own reports know nothing of the cancel; without this line the next one would
        // wipe out the mark that cancel() set.
        p.cancelling = state->cancelled->load();
        state->progress = p;
        state->notify();
    };
    End end;
    std::exception_ptr failure;
    try {
        QCoro::Task<End> running = table_export::run(std::move(job));
        end = co_await std::move(running);
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared on success and failure alike before an exception goes on, so the screen does not
    // stay in its running state.
    state->progress.reset();
    state->cancelled.reset();
    state->notify();
    if (failure)
        std::rethrow_exception(failure);
    co_return end;
}

} // namespace table_export
