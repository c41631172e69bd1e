/*
 * Takes a label print from the dialog to the audit log and words the messages that go with it.
 * printSheetJob is a coroutine: it asks the screen for a device, hands the drawing to a worker and
 * goes on when that has ended, while page counts come back through the main event loop. The
 * progress shown and the drawing share one cancel flag. The other helpers turn the outcome into a
 * snack or a count of labels used.
 */
#include "naljepnice/vm/sheet_print_job.h"

#include "core/imports/import_worker.h"
#include "db/user_activity_logger.h"
#include "naljepnice/utils/sheet_printing.h"
#include "naljepnice/vm/sheet_maker_ui.h"
#include "utils/hr_format.h"

#include <QCoreApplication>
#include <QPagedPaintDevice>
#include <QPointer>
#include <QScopeGuard>
#include <algorithm>
#include <memory>

namespace naljepnice {

SheetPrintProgress drawingProgress(int drawn, int pageCount, CancelFlag stop)
{
    // Converted before dividing, since whole numbers would give 0 until the last page: 5 of 31
    // gives about 0.16. A count of 0 gives 0.0 instead of a division by zero.
    return {QStringLiteral("Crtam stranice za ispis: %1 od %2").arg(tesmor::formatIntHr(drawn), tesmor::formatIntHr(pageCount)),
            pageCount > 0 ? double(drawn) / pageCount : 0.0, std::move(stop)};
}

QCoro::Task<SheetPrintOutcome> printSheetJob(SheetMakerUi &ui, UserActivityLogger &logger, SheetPrintJob job)
{
    if (job.pageCount <= 0)
        co_return SheetPrintOutcome();
    std::function<void(const std::optional<SheetPrintProgress> &)> say = job.onProgress;
    // Calling an empty std::function throws, so a job without a receiver gets one that does
    // nothing.
    if (!say)
        say = [](const std::optional<SheetPrintProgress> &) {};
    // Shown before the dialog, which can take a while to find the printers.
    say(SheetPrintProgress{QStringLiteral("Otvaram ispis…"), std::nullopt, {}});
    // The hidden layer goes whatever happens to the print.
    const auto hide = qScopeGuard([say] { say(std::nullopt); });
    QCoro::Task<std::shared_ptr<QPagedPaintDevice>> asking = ui.openPrintDialog(job.pageCount);
    const std::shared_ptr<QPagedPaintDevice> device = co_await std::move(asking);
    if (!device)
        co_return SheetPrintOutcome(); // cancelled: nothing printed, so nothing to log or count
    const CancelFlag stop = newCancelFlag();
    say(drawingProgress(0, job.pageCount, stop));
    // Each drawn page said on the main thread; a receiver that went with the
    // print's coroutine finds nothing.
    auto receiver = std::make_shared<QObject>();
    QPointer<QObject> target(receiver.get());
    std::function<void(int)> drawn = [target, say, count = job.pageCount, stop](int pages) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [target, say, pages, count, stop] {
                // Checked when the post runs, not when it is made: a page drawn just before the
                // stop would otherwise show its progress after the user had cancelled.
                if (target && !isCancelled(stop))
                    say(drawingProgress(pages, count, stop));
            },
            Qt::QueuedConnection);
    };
    // The worker's function shares this and the device, so both live as long as the drawing holds
    // them.
    auto pagesDrawn = std::make_shared<int>(0);
    std::function<void()> render = [device, count = job.pageCount, ratio = job.pixelRatio, paint = job.paintPage,
                                    drawn, stop, pagesDrawn] {
        *pagesDrawn = printPages(*device, count, ratio, paint, drawn, stop);
    };
    QCoro::Task<void> rendering = tesmor::imports::runInWorker(std::move(render));
    co_await std::move(rendering);
    // From here on queued page counts find no target; a late one could otherwise bring the
    // progress back after the drawing has ended.
    receiver.reset();
    SheetPrintOutcome outcome;
    outcome.end = SheetPrintOutcome::printed;
    outcome.pagesOut = *pagesDrawn;
    QString details = job.auditDetails;
    // The page count decides, not the flag: a stop after the last page still counts as printed.
    // With 5 of 31 drawn, pagesOut is 5, or 0 when the screen threw them away.
    if (*pagesDrawn < job.pageCount) {
        outcome.end = SheetPrintOutcome::stopped;
        if (ui.discardStoppedPrint(*device))
            outcome.pagesOut = 0;
        if (outcome.pagesOut == 0)
            co_return outcome; // nothing went out: nothing to log
        details += QStringLiteral(" (prekinuto: ispisano %1 od %2 stranica)")
                       .arg(tesmor::formatIntHr(outcome.pagesOut), tesmor::formatIntHr(job.pageCount));
    }
    QCoro::Task<void> logging = logger.export_(job.auditModule, job.auditAction, details, job.auditDocumentType);
    co_await std::move(logging);
    co_return outcome;
}

QString stoppedPrintText(const SheetPrintOutcome &outcome, int pageCount)
{
    if (outcome.pagesOut == 0)
        return QString::fromUtf8("Ispis je prekinut; ništa nije ispisano.");
    return QString::fromUtf8("Ispis je prekinut: pisaču je poslano %1 od %2 stranica, a preskočene naljepnice "
                             "broje samo te stranice.")
        .arg(tesmor::formatIntHr(outcome.pagesOut), tesmor::formatIntHr(pageCount));
}

void sayIfStopped(SheetMakerUi *ui, const SheetPrintOutcome &outcome, int pageCount)
{
    if (ui && outcome.end == SheetPrintOutcome::stopped)
        ui->showSnack(stoppedPrintText(outcome, pageCount),
                      outcome.wentOut() ? LabelSnackKind::warning : LabelSnackKind::info);
}

int labelsSent(const SheetPrintOutcome &outcome, int skipped, int labels, int perPage)
{
    if (outcome.end == SheetPrintOutcome::printed)
        return labels;
    if (!outcome.wentOut() || perPage <= 0)
        return 0;
    // In 64 bits, so a large product cannot overflow int. 2 pages of 24 cells after 5 skipped give
    // 43, cut to 40 if the print had 40 labels; 1 page after 30 skipped gives -6, so 0. `labels`
    // must not be negative, as clamp needs its bounds in order.
    const qint64 cells = qint64(outcome.pagesOut) * perPage - skipped;
    return int(std::clamp<qint64>(cells, 0, labels));
}

QString nothingFitsText()
{
    return QStringLiteral("Nijedna naljepnica ne stane na list: odaberi manju naljepnicu ili manje rubove.");
}

QString usedNotStoredText(qint64 used)
{
    return QString::fromUtf8("Ispis je poslan, ali broj iskorištenih naljepnica nije spremljen: za sljedeći ispis "
                             "upiši %1 u „Preskočene naljepnice”.")
        .arg(used);
}

bool storeMakerSettings(Preferences &prefs, const QList<Preferences::Entry> &entries, SheetMakerUi *ui,
                        bool failedBefore)
{
    const bool written = prefs.setAll(entries);
    // The caller hands the last answer back in: a first failure speaks and answers true, the next
    // stays quiet, and a success answers false, so a later failure speaks again.
    if (!written && !failedBefore && ui)
        ui->showSnack(settingNotStoredText(), LabelSnackKind::warning);
    return !written;
}

QString settingNotStoredText()
{
    return QString::fromUtf8("Promjena postavki nije spremljena (disk pun ili mapa postavki zaštićena od pisanja): "
                             "vrijedi dok je ovaj ekran otvoren.");
}

} // namespace naljepnice
