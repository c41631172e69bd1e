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
#include <memory>

namespace naljepnice {

SheetPrintProgress drawingProgress(int drawn, int pageCount)
{
    return {QStringLiteral("Crtam stranice za ispis: %1 od %2").arg(tesmor::formatIntHr(drawn), tesmor::formatIntHr(pageCount)),
            pageCount > 0 ? double(drawn) / pageCount : 0.0};
}

QCoro::Task<bool> printSheetJob(SheetMakerUi &ui, UserActivityLogger &logger, SheetPrintJob job)
{
    if (job.pageCount <= 0)
        co_return false;
    std::function<void(const std::optional<SheetPrintProgress> &)> say = job.onProgress;
    if (!say)
        say = [](const std::optional<SheetPrintProgress> &) {};
    // Shown before the dialog, which can take a while to find the printers.
    say(SheetPrintProgress{QStringLiteral("Otvaram ispis…"), std::nullopt});
    // The hidden layer goes whatever happens to the print.
    const auto hide = qScopeGuard([say] { say(std::nullopt); });
    QCoro::Task<std::shared_ptr<QPagedPaintDevice>> asking = ui.openPrintDialog(job.pageCount);
    const std::shared_ptr<QPagedPaintDevice> device = co_await std::move(asking);
    if (!device)
        co_return false; // cancelled: nothing printed, so nothing to log or count
    say(drawingProgress(0, job.pageCount));
    // Each drawn page said on the main thread; a receiver that went with the
    // print's coroutine finds nothing.
    auto receiver = std::make_shared<QObject>();
    QPointer<QObject> target(receiver.get());
    std::function<void(int)> drawn = [target, say, count = job.pageCount](int pages) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [target, say, pages, count] {
                if (target)
                    say(drawingProgress(pages, count));
            },
            Qt::QueuedConnection);
    };
    std::function<void()> render = [device, count = job.pageCount, ratio = job.pixelRatio, paint = job.paintPage,
                                    drawn] { printPages(*device, count, ratio, paint, drawn); };
    QCoro::Task<void> rendering = tesmor::imports::runInWorker(std::move(render));
    co_await std::move(rendering);
    receiver.reset();
    QCoro::Task<void> logging =
        logger.export_(job.auditModule, job.auditAction, job.auditDetails, job.auditDocumentType);
    co_await std::move(logging);
    co_return true;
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
