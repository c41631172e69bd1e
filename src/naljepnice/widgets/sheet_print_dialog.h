#pragma once
#include <QCoro/QCoroTask>
#include <functional>
#include <memory>

class QPagedPaintDevice;
class QPrinter;
class QWidget;

// The print dialog of both makers. The printer is set to A4 portrait, the
// full page and no margins before the dialog and again after it, whatever
// was chosen there: the page images are made for exactly that page.
namespace naljepnice {

// Shows the dialog for `printer` and answers whether the user accepted.
using PrintDialogRunner = std::function<QCoro::Task<bool>(QPrinter &printer, int pageCount)>;

// The system print dialog over `parent`.
PrintDialogRunner systemPrintDialog(QWidget *parent);

// The printer to render `pageCount` pages on once `run` was accepted; null
// when it was cancelled.
QCoro::Task<std::shared_ptr<QPagedPaintDevice>> openSheetPrintDialog(int pageCount, PrintDialogRunner run);

} // namespace naljepnice
