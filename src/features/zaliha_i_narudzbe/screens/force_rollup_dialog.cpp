/*
 * Asks for a confirmation before the order suggestions are computed again, and offers a tick that
 * switches the question off. The tick lives in a shared bool that the chip's tap handler flips and
 * the coroutine reads once the overlay has closed. The buttons and the dialog's own close all end
 * the overlay through its finish(), and the result number becomes an answer that pairs the
 * confirmation with the tick.
 */
#include "features/zaliha_i_narudzbe/screens/force_rollup_dialog.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/tesmor_metric_chip.h"

#include <QPointer>
#include <QVBoxLayout>
#include <memory>

namespace {
// Set anew each time the dialog is built, so it points at the latest toggle; as a QPointer it
// turns null by itself when that chip is deleted.
QPointer<TesmorMetricChip> g_toggle;
}

TesmorMetricChip *forceRollupDialogToggle() { return g_toggle; }

QCoro::Task<std::optional<StockOverviewVM::ForceAnswer>> showForceRollupDialog(const QWidget *context)
{
    // Shared between the chip's handler and the coroutine, so the value can still be read after
    // the dialog and its chip are gone.
    auto dontAsk = std::make_shared<bool>(false);
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);
    auto *text = new DsText(QStringLiteral("Ova opcija ručno pokreće ponovno računanje prijedloga narudžbi (ciljana "
                                           "zaliha, predložena količina, prioritet, razred)."),
                            14, 400, onSurface(200, 180));
    text->setMaxLines(4);
    // The dialog lays its body out by size hints: keep room for the wrapped lines.
    text->setMinimumHeight(64);
    col->addWidget(text);
    auto *toggle = new TesmorMetricChip({});
    // The function draws the chip and hands it a tap handler that calls the same function again.
    // It holds itself only weakly, as a strong pointer would be a cycle that keeps it alive for
    // good; the coroutine's own pointer keeps it usable while the dialog waits.
    auto setToggle = std::make_shared<std::function<void()>>();
    *setToggle = [toggle, dontAsk, weak = std::weak_ptr<std::function<void()>>(setToggle)] {
        TesmorMetricChipParams p;
        p.label = QStringLiteral("Ne prikazuj više");
        p.icon = *dontAsk ? QStringLiteral("check_box") : QStringLiteral("check_box_outline_blank");
        p.selected = *dontAsk;
        p.color = QColor(0x1DE9B6);
        p.radius = 10;
        // The flip comes before the redraw, because icon and state are read from the bool: the
        // first tap makes it true, and the chip changes to "check_box".
        p.onTap = [dontAsk, weak] {
            *dontAsk = !*dontAsk;
            if (auto f = weak.lock())
                (*f)();
        };
        toggle->setParams(p);
    };
    (*setToggle)();
    g_toggle = toggle;
    col->addWidget(toggle, 0, Qt::AlignLeft);

    // Empty until the overlay exists, since the buttons are made first; a press before that is
    // ignored.
    auto finish = std::make_shared<std::function<void(int)>>();
    auto *cancel = new NeuSoftButton({.label = QStringLiteral("Odustani"), .onPressed = [finish] {
                                          if (*finish)
                                              (*finish)(NeuModalOverlay::False);
                                      }});
    auto *confirm = new NeuPrimaryButton({.label = QStringLiteral("Osvježi izračun"), .onPressed = [finish] {
                                              if (*finish)
                                                  (*finish)(NeuModalOverlay::True);
                                          }, .icon = QStringLiteral("check"), .accent = QColor(0x64B5F6)});
    auto *dialog = new NeuDialog({.title = QStringLiteral("Osvježiti izračun prijedloga?"),
                                  .type = NeuDialogType::confirm,
                                  .icon = QStringLiteral("refresh"),
                                  .body = body,
                                  .actions = {cancel, confirm},
                                  .maxWidth = 520,
                                  .closeResult = false});
    QPointer<NeuModalOverlay> overlay =
        NeuModalOverlay::open(neuOverlayHost(context), dialog, QColor(0, 0, 0, 140), 520 + 48, 18, false);
    *finish = [overlay](int r) {
        if (overlay)
            overlay->finish(r);
    };
    // The dialog's own close gives False like "Odustani", whatever value the signal carries.
    QObject::connect(dialog, &NeuDialog::closeRequested, overlay,
                     [o = overlay.data()](std::optional<bool>) { o->finish(NeuModalOverlay::False); });
    const int r = co_await neuAwaitOverlay(overlay);
    // Every close carries the toggle's state; only a confirmation stores it.
    if (r == NeuModalOverlay::None)
        co_return StockOverviewVM::ForceAnswer{false, *dontAsk};
    // Only True counts as a confirmation. With the box ticked, "Osvježi izračun" gives {true,
    // true} and "Odustani" gives {false, true}.
    co_return StockOverviewVM::ForceAnswer{r == NeuModalOverlay::True, *dontAsk};
}
