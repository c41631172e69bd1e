#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <memory>

class QPagedPaintDevice;

enum class LabelSnackKind { info, success, warning, error };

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
};
