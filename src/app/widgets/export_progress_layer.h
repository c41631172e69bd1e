#pragma once
// A running export over its screen: the screen's progress layer shows how far
// it is, with "Odustani" that stops it.
#include "core/files/table_export.h"

#include <functional>
#include <optional>

class NeuUploadOverlay;
class QWidget;

// Shows `progress` on `overlay` with a cancel button running `cancel`; with
// no export running it takes the cancel button away and, unless
// `overlayShared` (the layer also shows an import, which set its state
// already), hides the layer.
void showExportProgress(NeuUploadOverlay *overlay, const std::optional<table_export::Progress> &progress,
                        std::function<void()> cancel, bool overlayShared = false);

// Says an export's end over `screen` (table_export::endText): a warning when
// there was nothing to export or no viewer showed the file, a note when it
// was cancelled, else a success.
void showExportEnd(const QWidget *screen, const table_export::End &end);
