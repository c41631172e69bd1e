/*
 * Turns an export's state into what the user sees: a running one drives the overlay's text,
 * fraction and cancel action, and a finished one becomes a snack bar whose type follows from how
 * it ended.
 */
#include "app/widgets/export_progress_layer.h"

#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/neu_upload_overlay.h"

void showExportProgress(NeuUploadOverlay *overlay, const std::optional<table_export::Progress> &progress,
                        std::function<void()> cancel, bool overlayShared)
{
    if (!overlay)
        return;
    if (!progress) {
        overlay->setCancel({});
        if (!overlayShared)
            overlay->setState(false, QString(), std::nullopt);
        return;
    }
    // Once cancelling has begun an empty callback goes in, so the overlay cannot run `cancel` a
    // second time.
    overlay->setCancel(progress->cancelling ? std::function<void()>() : std::move(cancel));
    overlay->setState(true, table_export::progressText(*progress), table_export::fraction(*progress));
}

void showExportEnd(const QWidget *screen, const table_export::End &end)
{
    NeuSnackType type = NeuSnackType::success;
    switch (end.kind) {
    case table_export::End::Kind::noData:
        type = NeuSnackType::warning;
        break;
    case table_export::End::Kind::cancelled:
        type = NeuSnackType::info;
        break;
    case table_export::End::Kind::saved:
        type = end.file.shown ? NeuSnackType::success : NeuSnackType::warning;
        break;
    }
    showNeuSnackBar(screen, table_export::endText(end), type);
}
