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

namespace naljepnice {

// Opens the print dialog (none for a job without pages); once it is
// accepted, renders every page onto the chosen device on a worker thread,
// saying after each page how far it is, and writes the audit entry. True when the pages were printed; false when there
// was nothing to print or the dialog was cancelled. Uses nothing of the
// maker's state, which may close meanwhile; throws what rendering throws.
QCoro::Task<bool> printSheetJob(SheetMakerUi &ui, UserActivityLogger &logger, SheetPrintJob job);

// What "Ispis" says when the type's label does not fit between the margins.
QString nothingFitsText();
// What a print says when it went out but its used labels could not be
// stored: the count to skip by hand next time.
QString usedNotStoredText(qint64 used);
// What a maker says when a changed setting could not be stored.
QString settingNotStoredText();
// "Crtam stranice za ispis: 5 od 31" and its part, after `drawn` pages.
SheetPrintProgress drawingProgress(int drawn, int pageCount);
// A maker's settings written after a change, in one write; a failed write
// is said on `ui` once, not again until one has succeeded. Answers whether
// this write failed (the next call's `failedBefore`).
bool storeMakerSettings(Preferences &prefs, const QList<Preferences::Entry> &entries, SheetMakerUi *ui,
                        bool failedBefore);

} // namespace naljepnice
