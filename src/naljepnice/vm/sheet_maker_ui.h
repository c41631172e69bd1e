#pragma once
#include "utils/cancel_flag.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

class QPagedPaintDevice;

enum class LabelSnackKind { info, success, warning, error };

// How far a print is: what is being done and, while pages are drawn, the
// part of them that is and the flag that stops the drawing (its "Odustani"
// and Escape).
struct SheetPrintProgress
{
    QString text;
    std::optional<double> fraction;
    CancelFlag cancel;
    bool operator==(const SheetPrintProgress &) const = default;
};

// What both makers' states ask of their screen; tests answer with a recorder.
class SheetMakerUi
{
public:
    virtual ~SheetMakerUi() = default;
    virtual void showSnack(const QString &message, LabelSnackKind kind) = 0;
    // The print dialog for `pageCount` pages: the device to print on once the
    // user has accepted (it lives as long as the pointer), null when the
    // dialog was cancelled.
    virtual QCoro::Task<std::shared_ptr<QPagedPaintDevice>> openPrintDialog(int pageCount) = 0;
    // Shows the label type editor and completes once it has closed.
    virtual QCoro::Task<void> openLabelTypeEditor() = 0;
    // Shows a print's progress over the screen (which then takes no input);
    // none takes it away.
    virtual void showPrintProgress(const std::optional<SheetPrintProgress> &progress) { (void)progress; }
    // A print stopped part-way has drawn some pages on `device` and has been
    // ended: answers true when those pages were thrown away (a file written
    // by the dialog's choice is removed), false when they went out (a
    // printer prints what it was sent).
    virtual bool discardStoppedPrint(QPagedPaintDevice &device)
    {
        (void)device;
        return false;
    }
};
