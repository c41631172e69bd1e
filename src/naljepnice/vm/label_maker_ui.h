#pragma once
#include "naljepnice/vm/sheet_maker_ui.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class LabelImportDialogState;

// The price override dialog's answer.
struct PriceOverrideAnswer
{
    enum Kind { cancel, remove, set };
    Kind kind = cancel;
    double value = 0; // with `set`
    QString note;     // with `set`: what became of the typed price (rounded to cents)
};

// What the shelf-label maker's state asks of its screen.
class LabelMakerUi : public SheetMakerUi
{
public:
    // The dialog titled `title` with the field "MPC" holding `prefill`:
    // "Makni prepisivanje cijene" answers remove, "Odustani" or a press
    // outside cancel, and "Spremi" set with the field read by
    // LabelPreviewScreenState::parseOverrideInput; a text that does not read
    // keeps the dialog open.
    virtual QCoro::Task<PriceOverrideAnswer> askPriceOverride(QString title, QString prefill) = 0;
    // A question before a print: true to print. (Tests' recorders print.)
    virtual QCoro::Task<bool> confirmPrint(QString title, QString message)
    {
        (void)title, (void)message;
        co_return true;
    }
    // The import dialog over `dialog`: true only for "Primijeni".
    virtual QCoro::Task<bool> showImportSelectionDialog(LabelImportDialogState &dialog) = 0;
    // The file chooser for a label file: its path, or nothing when cancelled.
    virtual QCoro::Task<std::optional<QString>> pickImportFile() = 0;
};
