#pragma once
#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

class QPagedPaintDevice;

enum class LabelSnackKind { info, success, warning, error };

// How far a print is: what is being done and, while pages are drawn, the
// part of them that is.
struct SheetPrintProgress
{
    QString text;
    std::optional<double> fraction;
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
};
