/*
 * Creates the texts, colours and flat button shared by the wholesale widgets, and shows a dialog
 * on a modal overlay. The colours are functions of a widget, so light or dark is decided when they
 * are called.
 */
#include "features/wholesale/widgets/wholesale_ui.h"

#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/neu_surface.h"

namespace wholesale_ui {

DsText *text(const QString &t, double size, int weight, ColorFn color, int maxLines)
{
    auto *d = new DsText(t, size, weight, std::move(color));
    d->setMaxLines(maxLines);
    return d;
}

ColorFn muted() { return onSurface(170, 160); }
ColorFn standard() { return onSurface(230, 230); }
ColorFn secondary()
{
    return [](const QWidget *w) { return TesmorMaterialTheme::scheme(TesmorTokens::isDark(w)).secondary; };
}
ColorFn errorColour()
{
    return [](const QWidget *w) { return TesmorMaterialTheme::scheme(TesmorTokens::isDark(w)).error; };
}

NeuSoftButton *flatButton(const QString &label, std::function<void()> onPressed)
{
    return new NeuSoftButton({.label = label, .labelSize = 14, .labelWeight = 600, .corner = 12, .depth = 0,
                              .onPressed = std::move(onPressed)});
}

QCoro::Task<void> showWideDialog(const QWidget *context, NeuDialog *dialog, double maxWidth,
                                 std::shared_ptr<std::function<void()>> close)
{
    // The card's widget carries its shadow room on both sides of the width.
    const int e = NeuPaint::shadowExtent(8);
    QPointer<NeuModalOverlay> overlay =
        NeuModalOverlay::open(neuOverlayHost(context), dialog, QColor(0, 0, 0, 140), maxWidth + 2 * e, 24 - e, true);
    // The overlay is the connection's context, so Qt drops the connection with it and the raw
    // pointer is not used afterwards.
    QObject::connect(dialog, &NeuDialog::closeRequested, overlay,
                     [o = overlay.data()](std::optional<bool>) { o->dismiss(NeuModalOverlay::None); });
    // The caller may keep this function longer than the overlay lives, hence the check.
    if (close)
        *close = [overlay] {
            if (overlay)
                overlay->finish(NeuModalOverlay::None);
        };
    overlay->show();
    co_await neuAwaitOverlay(overlay);
}

} // namespace wholesale_ui
