/*
 * Builds and runs a modal dialog that edits the font size and weight of one label column. The
 * slider and the weight chips write straight to the preview state, so closing has nothing to
 * apply. The chips are rebuilt through a shared function that a pressed chip calls again, and the
 * close button goes through a second shared function that gets its target only once the overlay
 * exists. The coroutine holds both while it waits for the dialog to close.
 */
#include "naljepnice/widgets/label_font_dialog.h"
#include "utils/hr_format.h"

#include "app/theme/tesmor_tokens.h"
#include "app/widgets/clear_layout.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_soft_button.h"
#include "naljepnice/vm/label_preview_state.h"
#include "naljepnice/widgets/sheet_controls.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

namespace {

struct WeightChip
{
    int weight;
    const char *label;
};
constexpr WeightChip kChips[] = {{300, "Light"}, {400, "Regular"}, {500, "Medium"}, {600, "Semi"}};

// The chosen chip has depth 3 and an accent border in place of the plain stroke; the others lie
// flat with a dimmed label. A weight that is not in the table, such as 700, leaves every chip
// plain.
NeuSoftButton::Params chipParams(const QWidget *context, const WeightChip &chip, bool chosen)
{
    NeuSoftButton::Params p;
    p.label = QString::fromLatin1(chip.label);
    p.labelSize = 13;
    p.padding = QMargins(14, 8, 14, 8);
    p.depth = chosen ? 3 : 0;
    p.strokeBorder = !chosen;
    if (chosen) {
        const QColor accent = TesmorTokens::accent(context);
        p.border = NeuBorder{true, accent, 1.5};
        p.fg = accent;
    } else {
        p.fgAlphaDark = 170;
        p.fgAlphaLight = 160;
    }
    return p;
}

} // namespace

// `column` is taken by value because the callbacks and the suspended coroutine outlast the call.
// `state` itself is read only before the first co_await; later uses go through the guarded pointer
// and do nothing once it is gone.
QCoro::Task<void> showLabelFontDialog(const QWidget *context, LabelPreviewScreenState &state, QString column)
{
    QPointer<LabelPreviewScreenState> st(&state);
    // Empty for now: the close button needs a handler before there is an overlay to close. It is
    // filled in below, and the button looks inside it at the time of the press.
    auto finish = std::make_shared<std::function<void(int)>>();

    auto *body = new QWidget;
    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(10);
    auto *size = new naljepnice::ValueSlider(QString(), QString::fromUtf8("Veličina fonta"), 6, 20,
                                             state.fontSizeOf(column), [st, column](double value) {
                                                 if (st)
                                                     st->setFontSizeFor(column, value);
                                             });
    size->setObjectName(QStringLiteral("fontSizeSlider"));
    size->setValueFormat([](double value) { return tesmor::formatDecimalHr(value, 1) + QStringLiteral(" pt"); });
    size->setValueSteps(0.5, 1.0); // half a point per key, a point per click on the track
    v->addWidget(size);
    v->addWidget(new DsText(QStringLiteral("Debljina fonta"), 12.5, 600, onSurface(225, 215)));
    // The chips are made again when one is pressed: the pressed one raised
    // and outlined, the others plain.
    auto *chipHost = new QWidget;
    auto *chipRow = new QHBoxLayout(chipHost);
    chipRow->setContentsMargins(0, 0, 0, 0);
    chipRow->setSpacing(10);
    // The function holds only a weak pointer to itself; a strong one would be a cycle that never
    // frees it. The chips hold the same weak pointer.
    auto fill = std::make_shared<std::function<void(int)>>();
    QPointer<QWidget> hostRef(chipHost);
    *fill = [st, column, chipRow, hostRef, context, weak = std::weak_ptr<std::function<void(int)>>(fill)](int chosen) {
        if (!hostRef)
            return;
        clearLayout(chipRow);
        for (const WeightChip &chip : kChips) {
            NeuSoftButton::Params p = chipParams(context, chip, chip.weight == chosen);
            const int weight = chip.weight;
            p.onPressed = [st, column, weight, weak, hostRef] {
                // Rebuilding at once would delete the button whose handler is still running. With
                // the host as context, the call is dropped if the dialog goes first.
                if (st)
                    st->setFontWeightFor(column, weight);
                // After this press has been handled: the pressed chip goes.
                QTimer::singleShot(0, hostRef, [weak, weight] {
                    if (auto f = weak.lock())
                        (*f)(weight);
                });
            };
            auto *b = new NeuSoftButton(p);
            b->setObjectName(QStringLiteral("weight%1").arg(weight));
            chipRow->addWidget(b);
        }
        chipRow->addStretch(1);
    };
    (*fill)(state.fontWeightOf(column));
    v->addWidget(chipHost);

    NeuSoftButton::Params closeParams;
    closeParams.label = QStringLiteral("Zatvori");
    closeParams.onPressed = [finish] {
        if (*finish)
            (*finish)(NeuModalOverlay::False);
    };
    auto *close = new NeuSoftButton(closeParams);
    close->setObjectName(QStringLiteral("closeFontDialog"));
    NeuDialog::Params dp;
    dp.title = QStringLiteral("Font postavke: ") + LabelPreviewScreenState::_columnLabel(column);
    dp.icon = QStringLiteral("tune");
    dp.body = body;
    dp.actions = {close};
    dp.closeResult = false;
    auto *dialog = new NeuDialog(dp);
    QCoro::Task<std::optional<bool>> shown = showNeuDialogModal(context, dialog);
    // Read after the dialog has been started, since a QCoro task runs up to its first suspension
    // when called; read earlier, it could not be this dialog.
    QPointer<NeuModalOverlay> overlay = neuCurrentDialog();
    *finish = [overlay](int r) {
        if (overlay)
            overlay->finish(r);
    };
    co_await std::move(shown);
    // This is the last strong reference, kept through the wait so that a pressed chip can still
    // rebuild the row while the dialog is open.
    fill.reset();
}
