/*
 * Asks the user for a printer and returns it ready to draw on. openSheetPrintDialog makes a
 * high-resolution QPrinter and leaves the asking to the runner it is given, so it does not depend
 * on which dialog is shown; systemPrintDialog supplies a runner around QPrintDialog.
 */
#include "naljepnice/widgets/sheet_print_dialog.h"

#include "app/widgets/focus_keeper.h"
#include "naljepnice/utils/sheet_printing.h"

#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>
#include <QWidget>

namespace naljepnice {

namespace {

void forcePage(QPrinter &printer)
{
    printer.setFullPage(true);
    forceA4FullPage(printer);
}

} // namespace

PrintDialogRunner systemPrintDialog(QWidget *parent)
{
    QPointer<QWidget> owner(parent);
    return [owner](QPrinter &printer, int pageCount) -> QCoro::Task<bool> {
        (void)pageCount;
        // Gone with the dialog: the window takes the keyboard back.
        const KeyboardBack back(owner);
        // Declared after `back`, so the dialog is destroyed first and the keyboard is given back
        // after that.
        QPrintDialog dialog(&printer, owner);
        // Every page is printed: a range would leave the skipped labels
        // counted as used.
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
        dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        co_return dialog.exec() == QDialog::Accepted;
    };
}

QCoro::Task<std::shared_ptr<QPagedPaintDevice>> openSheetPrintDialog(int pageCount, PrintDialogRunner run)
{
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    forcePage(*printer);
    // `run` lives in this coroutine's frame, so the captures that the runner's own coroutine reads
    // last until the await is over.
    QCoro::Task<bool> asking = run(*printer, pageCount);
    const bool accepted = co_await std::move(asking);
    if (!accepted)
        co_return std::shared_ptr<QPagedPaintDevice>();
    forcePage(*printer);
    co_return std::shared_ptr<QPagedPaintDevice>(printer);
}

} // namespace naljepnice
