/*
 * Answers what the label makers ask of the user by opening the app's widgets over one screen
 * widget. The dialog questions are coroutines that start a dialog's task, await it and hand the
 * answer back; the file chooser is a plain call. A print takes several calls: openPrintDialog
 * yields the device, showPrintProgress raises and lowers one overlay while pages are drawn, and
 * discardStoppedPrint clears up after a stopped one. Screen and overlay are held in QPointers, so
 * they read as null once Qt has destroyed them.
 */
#include "naljepnice/widgets/sheet_maker_widget_ui.h"
#include "app/widgets/file_chooser.h"

#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_snack_bar.h"
#include "naljepnice/widgets/label_import_dialog.h"
#include "naljepnice/widgets/price_override_dialog.h"
#include "naljepnice/widgets/sheet_print_dialog.h"

#include <QFile>
#include <QPagedPaintDevice>
#include <QPrinter>

namespace {

NeuSnackType snackType(LabelSnackKind kind)
{
    switch (kind) {
    case LabelSnackKind::info:
        return NeuSnackType::info;
    case LabelSnackKind::success:
        return NeuSnackType::success;
    case LabelSnackKind::warning:
        return NeuSnackType::warning;
    case LabelSnackKind::error:
        return NeuSnackType::error;
    }
    // Reached only by a value outside the enumerators; such a message is shown as plain
    // information.
    return NeuSnackType::info;
}

} // namespace

SheetMakerWidgetUi::SheetMakerWidgetUi(QWidget *screen, OpenTypeEditor openTypeEditor)
    : m_screen(screen), m_openTypeEditor(std::move(openTypeEditor))
{
    // The print's progress layer, made once over the maker and shown while
    // pages are drawn.
    if (m_screen) {
        m_progress = NeuUploadOverlay::create(m_screen);
        m_progress->setObjectName(QStringLiteral("printProgress"));
    }
}

void SheetMakerWidgetUi::showSnack(const QString &message, LabelSnackKind kind)
{
    // The screen may be destroyed while a caller still has something to report; the message is
    // then dropped.
    if (m_screen)
        showNeuSnackBar(m_screen, message, snackType(kind));
}

QCoro::Task<std::shared_ptr<QPagedPaintDevice>> SheetMakerWidgetUi::openPrintDialog(int pageCount)
{
    QCoro::Task<std::shared_ptr<QPagedPaintDevice>> opening =
        naljepnice::openSheetPrintDialog(pageCount, naljepnice::systemPrintDialog(m_screen));
    // Null when the dialog was cancelled. It is passed on as it is, so the caller has to test it
    // before drawing.
    std::shared_ptr<QPagedPaintDevice> device = co_await std::move(opening);
    co_return device;
}

void SheetMakerWidgetUi::showPrintProgress(const std::optional<SheetPrintProgress> &progress)
{
    if (!m_screen || !m_progress)
        return;
    if (progress) {
        // The cancel handler is set anew at each update, from the flag that came with it. The
        // lambda holds its own copy of the flag and so does not need `progress` to outlive this
        // call. An update without a flag clears the handler of an earlier one.
        m_progress->setState(true, progress->text, progress->fraction);
        // While pages are drawn, "Odustani" and Escape stop the drawing.
        if (const CancelFlag stop = progress->cancel)
            m_progress->setCancel([stop] { cancel(stop); });
        else
            m_progress->setCancel({});
    } else {
        m_progress->setCancel({});
        m_progress->setState(false, QString(), std::nullopt);
    }
}

bool SheetMakerWidgetUi::discardStoppedPrint(QPagedPaintDevice &device)
{
    // A file the dialog chose holds the pages drawn so far: a cut document
    // is no print, so it goes. A printer has taken them already.
    auto *printer = dynamic_cast<QPrinter *>(&device);
    // The cast is null for a paged device that is no QPrinter, such as a PDF writer; that case and
    // a printer without an output file both leave everything as it is.
    if (!printer || printer->outputFileName().isEmpty())
        return false;
    QFile::remove(printer->outputFileName());
    return true;
}

QCoro::Task<void> SheetMakerWidgetUi::openLabelTypeEditor()
{
    // Without an editor the task ends at once, and the caller goes on as it would after a closed
    // one.
    if (!m_openTypeEditor)
        co_return;
    QCoro::Task<void> editing = m_openTypeEditor();
    co_await std::move(editing);
}

QCoro::Task<PriceOverrideAnswer> SheetMakerWidgetUi::askPriceOverride(QString title, QString prefill)
{
    QCoro::Task<PriceOverrideAnswer> asking = showPriceOverrideDialog(m_screen, title, prefill);
    PriceOverrideAnswer answer = co_await std::move(asking);
    co_return answer;
}

QCoro::Task<bool> SheetMakerWidgetUi::confirmPrint(QString title, QString message)
{
    QCoro::Task<std::optional<bool>> asking =
        showNeuConfirmDialog(m_screen, std::move(title), std::move(message), QString::fromUtf8("Ispiši"),
                             NeuDialogType::warning);
    const std::optional<bool> answer = co_await std::move(asking);
    // No answer counts as no: only an explicit yes lets the print go on.
    co_return answer.value_or(false);
}

// `dialog` is a reference used across the await, so the caller must keep it alive until this task
// has finished.
QCoro::Task<bool> SheetMakerWidgetUi::showImportSelectionDialog(LabelImportDialogState &dialog)
{
    QCoro::Task<bool> showing = showLabelImportDialog(m_screen, dialog);
    const bool apply = co_await std::move(showing);
    co_return apply;
}

QCoro::Task<std::optional<QString>> SheetMakerWidgetUi::pickImportFile()
{
    // The patterns stand in both cases because a name filter can be case-sensitive, depending on
    // the platform.
    const QString path = tesmor::chooser::openFile(
        m_screen, QStringLiteral("label_import"), QStringLiteral("Uvezi naljepnice (.xls/.xlsx/.csv/.tsv/.txt)"),
        QStringLiteral("Naljepnice (*.xlsx *.xls *.csv *.tsv *.txt *.XLSX *.XLS *.CSV *.TSV *.TXT)"));
    if (path.isEmpty())
        co_return std::nullopt;
    co_return std::optional<QString>(path);
}
