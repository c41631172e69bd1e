#pragma once
#include "app/widgets/neu_upload_overlay.h"
#include "naljepnice/vm/label_maker_ui.h"

#include <QPointer>
#include <QWidget>
#include <functional>

// What the makers' states ask, answered with the design system over a
// screen: snack bars, the system print dialog, the price override dialog,
// the import dialog and the file chooser. The screen gives the way to its
// label type editor.
class SheetMakerWidgetUi : public LabelMakerUi
{
public:
    using OpenTypeEditor = std::function<QCoro::Task<void>()>;
    explicit SheetMakerWidgetUi(QWidget *screen, OpenTypeEditor openTypeEditor = {});

    void showSnack(const QString &message, LabelSnackKind kind) override;
    QCoro::Task<std::shared_ptr<QPagedPaintDevice>> openPrintDialog(int pageCount) override;
    QCoro::Task<void> openLabelTypeEditor() override;
    QCoro::Task<PriceOverrideAnswer> askPriceOverride(QString title, QString prefill) override;
    QCoro::Task<bool> confirmPrint(QString title, QString message) override;
    QCoro::Task<bool> showImportSelectionDialog(LabelImportDialogState &dialog) override;
    // "Uvezi naljepnice (.xls/.xlsx/.csv/.tsv/.txt)" for one file of those kinds.
    QCoro::Task<std::optional<QString>> pickImportFile() override;
    // On the screen's progress layer (made at the first print).
    void showPrintProgress(const std::optional<SheetPrintProgress> &progress) override;
    bool discardStoppedPrint(QPagedPaintDevice &device) override;
    NeuUploadOverlay *printProgressLayer() const { return m_progress; }

private:
    QPointer<QWidget> m_screen;
    QPointer<NeuUploadOverlay> m_progress;
    OpenTypeEditor m_openTypeEditor;
};
