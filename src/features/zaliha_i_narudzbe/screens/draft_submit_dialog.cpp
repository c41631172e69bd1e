/*
 * Builds the dialog that asks whether an order draft is kept or sent, and turns the snack kinds of
 * the stock screens into those of the shared snackbar. The dialog's content is drawn from an
 * OrderRecipientsVM: each changed signal empties the recipients area and fills it again, while
 * taps go back to the view model through weak pointers. The coroutine opens the overlay, starts
 * the recipient load beside it and waits for a result number. Only after that number arrives does
 * it read the selection and the attachment choice, so the view model has to outlive the widgets.
 */
#include "features/zaliha_i_narudzbe/screens/draft_submit_dialog.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/clear_layout.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_spinner.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/ds_wrap.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/tesmor_metric_chip.h"
#include "features/zaliha_i_narudzbe/vm/order_recipients_vm.h"
#include "utils/coro_utils.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>
#include <memory>

namespace {

// The results the two deciding buttons hand to the overlay. They travel as plain ints beside
// NeuModalOverlay::None, and a result that is neither of these two ends as no choice.
enum Answer { send = 1, save = 2 };

// Gives a function and not a colour, so the scheme is looked up for the widget at hand, dark or
// light, when the colour is asked for.
ColorFn draftErrorColor()
{
    return [](const QWidget *w) { return TesmorMaterialTheme::scheme(TesmorTokens::isDark(w)).error; };
}

} // namespace

void showStockSnack(const QWidget *context, const QString &message, StockSnackKind kind, int durationMs)
{
    // Info is the starting value, so the info case below has nothing to set and a kind outside the
    // listed ones would show as info too.
    NeuSnackType type = NeuSnackType::info;
    switch (kind) {
    case StockSnackKind::success:
        type = NeuSnackType::success;
        break;
    case StockSnackKind::warning:
        type = NeuSnackType::warning;
        break;
    case StockSnackKind::error:
        type = NeuSnackType::error;
        break;
    case StockSnackKind::info:
        break;
    }
    showNeuSnackBar(context, message, type, durationMs);
}

QCoro::Task<std::optional<DraftSubmitChoice>> pickDraftSubmitAction(const QWidget *context, StockApi &api)
{
    // Shared: the choices are read once the dialog (and its body) has gone.
    auto vm = std::make_shared<OrderRecipientsVM>(api);
    // The body is filled before the dialog exists, since NeuDialog takes it ready made in its
    // parameters.
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("DraftSubmitBody"));
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(12);
    auto *question = new DsText(QStringLiteral("Želiš li spremiti skicu narudžbe ili poslati narudžbu?"), 14, 400,
                                onSurface(215, 200));
    question->setMaxLines(3);
    col->addWidget(question);
    auto *area = new QWidget;
    area->setObjectName(QStringLiteral("RecipientsArea"));
    auto *areaCol = new QVBoxLayout(area);
    areaCol->setContentsMargins(0, 0, 0, 0);
    areaCol->setSpacing(8);
    col->addWidget(area);
    // Made with empty parameters; the first rebuild() gives it its label, state and tap handler.
    // It stands outside the recipients area, so clearing that area leaves it in place.
    auto *attachChip = new TesmorMetricChip({});
    attachChip->setObjectName(QStringLiteral("AttachXlsxChip"));
    col->addWidget(attachChip, 0, Qt::AlignLeft);

    // The widgets' callbacks hold the view model weakly: the coroutine owns it, and a tap or
    // signal that comes after the coroutine has ended finds nothing to lock and does nothing.
    std::weak_ptr<OrderRecipientsVM> weak = vm;
    auto rebuild = [weak, areaCol, attachChip] {
        auto s = weak.lock();
        if (!s)
            return;
        clearLayout(areaCol);
        // The order of the cases matters: a running load hides an earlier error, and the note
        // about no recipients appears only once there is neither a load nor an error.
        if (s->loading()) {
            auto *row = new QWidget;
            auto *h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(8);
            h->addWidget(new DsSpinner(16, 2));
            h->addWidget(new DsText(QStringLiteral("Učitavam primatelje…"), 13, 500, onSurface(190, 170)), 1);
            areaCol->addWidget(row);
        } else if (s->error()) {
            auto *t = new DsText(*s->error(), 13, 500, draftErrorColor());
            t->setMaxLines(4);
            areaCol->addWidget(t);
        } else if (s->recipients().isEmpty()) {
            areaCol->addWidget(new DsText(QStringLiteral("Nema email primatelja. Možeš poslati bez emaila."), 13, 500,
                                          onSurface(190, 170)));
        } else {
            areaCol->addWidget(new DsText(QStringLiteral("Primatelji"), 13.5, 700, onSurface(225, 210)));
            auto *wrap = new DsWrap(8, 8);
            // The chips keep no state of their own. A tap changes the view model's selection, and
            // the tick is read from there when the chips are built again. The address is copied
            // into the tap handler because the loop's reference ends with its turn.
            for (const QString &r : s->recipients()) {
                TesmorMetricChipParams p;
                p.label = r;
                p.icon = QStringLiteral("mail");
                p.selected = s->selection().contains(r);
                p.radius = 10;
                p.onTap = [weak, r] {
                    if (auto st = weak.lock())
                        st->toggleRecipient(r);
                };
                auto *chip = new TesmorMetricChip(p);
                chip->setObjectName(QStringLiteral("RecipientChip"));
                wrap->addWidget(chip);
            }
            areaCol->addWidget(wrap);
        }
        TesmorMetricChipParams a;
        a.label = QStringLiteral("Priloži i XLSX datoteku");
        a.icon = QStringLiteral("table_chart");
        a.color = QColor(0x64B5F6);
        a.selected = s->attach();
        a.radius = 10;
        a.onTap = [weak] {
            if (auto st = weak.lock())
                st->toggleAttach();
        };
        attachChip->setParams(a);
    };
    // The body is the connection's context, so the connection ends with it and rebuild() does not
    // run on the layout and chip it holds as raw pointers once they are gone.
    QObject::connect(vm.get(), &OrderRecipientsVM::changed, body, rebuild);
    // The first filling is made by hand, so the dialog has its content before it opens and before
    // the load reports a change.
    rebuild();

    // The buttons need a way to close the overlay, but the overlay needs the dialog and the dialog
    // needs the buttons. They share this empty function, which is filled once the overlay is open;
    // until then a press finds it empty and does nothing.
    auto finish = std::make_shared<std::function<void(int)>>();
    auto *cancel = new NeuSoftButton({.label = QStringLiteral("Odustani"), .onPressed = [finish] {
                                          if (*finish)
                                              (*finish)(NeuModalOverlay::None);
                                      }});
    cancel->setObjectName(QStringLiteral("CancelButton"));
    auto *keep = new NeuSoftButton({.label = QStringLiteral("Spremi skicu"), .icon = QStringLiteral("save"),
                                    .onPressed = [finish] {
                                        if (*finish)
                                            (*finish)(save);
                                    }});
    keep->setObjectName(QStringLiteral("SaveDraftButton"));
    auto *sendButton = new NeuPrimaryButton({.label = QStringLiteral("Pošalji"), .onPressed = [finish] {
                                                 if (*finish)
                                                     (*finish)(send);
                                             }, .icon = QStringLiteral("send")});
    sendButton->setObjectName(QStringLiteral("SendOrderButton"));
    auto *dialog = new NeuDialog({.title = QStringLiteral("Narudžba"),
                                  .type = NeuDialogType::confirm,
                                  .icon = QStringLiteral("receipt_long"),
                                  .body = body,
                                  .actions = {cancel, keep, sendButton},
                                  .maxWidth = 520});
    // The overlay can go before an answer, for instance with its window. The QPointer then turns
    // null, and the finish function set below does nothing instead of reaching a deleted object.
    QPointer<NeuModalOverlay> overlay =
        NeuModalOverlay::open(neuOverlayHost(context), dialog, QColor(0, 0, 0, 140), 520 + 48, 18, true);
    *finish = [overlay](int r) {
        if (overlay)
            overlay->finish(r);
    };
    // Closing the dialog by its own means counts the same as "Odustani": the optional bool is
    // ignored and the result is None. The overlay is the context, so its raw pointer is used only
    // while it exists.
    QObject::connect(dialog, &NeuDialog::closeRequested, overlay,
                     [o = overlay.data()](std::optional<bool>) { o->finish(NeuModalOverlay::None); });
    // The load is not awaited, so the dialog can be answered while the recipients are still on
    // their way.
    tesmor::fireAndForget(vm->load(), "order recipients");
    const int r = co_await neuAwaitOverlay(overlay);
    // A kept draft is not mailed, so the choice carries no recipients and no attachment, whatever
    // was ticked.
    if (r == save)
        co_return DraftSubmitChoice{DraftSubmitChoice::Action::save, {}, false};
    if (r == send)
        co_return DraftSubmitChoice{DraftSubmitChoice::Action::send, vm->selection(), vm->attach()};
    // Cancelled or closed: the empty optional lets the caller tell this from a kept draft.
    co_return std::nullopt;
}
