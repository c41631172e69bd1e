#pragma once
#include "core/preferences.h"
#include "naljepnice/vm/sheet_maker_ui.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

class QPainter;
class UserActivityLogger;

// One print of a maker's pages, taken as a snapshot before the print dialog
// opens: what the pages are, how they are rendered and how the print is
// entered in the audit log.
struct SheetPrintJob
{
    int pageCount = 0;
    double pixelRatio = 1;
    // Paints page `index` in page pixels; runs on a worker thread, so it
    // reads only the snapshot it captured.
    std::function<void(QPainter &, int index)> paintPage;
    QString auditModule;
    QString auditAction;
    QString auditDetails;
    QString auditDocumentType;
    // Where the print says how far it is (on the main thread): before the
    // dialog, after each drawn page, and none at its end. The maker guards
    // its screen here, which may close while the pages are drawn.
    std::function<void(const std::optional<SheetPrintProgress> &)> onProgress;
};

// How a print ended: not at all (nothing to print, the dialog cancelled),
// whole, or stopped by the user while its pages were drawn, `pagesOut` of
// them gone to the printer (none when the stopped pages were thrown away).
struct SheetPrintOutcome
{
    enum End { notPrinted, printed, stopped };
    End end = notPrinted;
    int pagesOut = 0;
    bool wentOut() const { return end == printed || (end == stopped && pagesOut > 0); }
};

namespace naljepnice {

// Opens the print dialog (none for a job without pages); once it is
// accepted, renders every page onto the chosen device on a worker thread,
// saying after each page how far it is (with the flag its "Odustani" sets,
// read between two pages), and writes the audit entry of what went out.
// Uses nothing of the maker's state, which may close meanwhile; throws what
// rendering throws.
QCoro::Task<SheetPrintOutcome> printSheetJob(SheetMakerUi &ui, UserActivityLogger &logger, SheetPrintJob job);
// What a maker says after a stopped print of `pageCount` pages, and its
// saying on `ui` (a warning when pages went out; nothing for a print that
// was not stopped).
QString stoppedPrintText(const SheetPrintOutcome &outcome, int pageCount);
void sayIfStopped(SheetMakerUi *ui, const SheetPrintOutcome &outcome, int pageCount);
// The labels of a print that went out on the pages it sent: all `labels`
// of a whole print; of a stopped one those on its first `pagesOut` pages of
// `perPage` cells after `skipped` empty ones.
int labelsSent(const SheetPrintOutcome &outcome, int skipped, int labels, int perPage);

// What "Ispis" says when the type's label does not fit between the margins.
QString nothingFitsText();
// What a print says when it went out but its used labels could not be
// stored: the count to skip by hand next time.
QString usedNotStoredText(qint64 used);
// What a maker says when a changed setting could not be stored.
QString settingNotStoredText();
// "Crtam stranice za ispis: 5 od 31" and its part, after `drawn` pages,
// with the flag that stops the drawing.
SheetPrintProgress drawingProgress(int drawn, int pageCount, CancelFlag stop = {});
// A maker's settings written after a change, in one write; a failed write
// is said on `ui` once, not again until one has succeeded. Answers whether
// this write failed (the next call's `failedBefore`).
bool storeMakerSettings(Preferences &prefs, const QList<Preferences::Entry> &entries, SheetMakerUi *ui,
                        bool failedBefore);

} // namespace naljepnice
