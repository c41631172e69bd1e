/*
 * Builds the price dialog, shows it modally and, once it closes, gives the caller what was chosen.
 * The button handlers share two heap objects with the coroutine: the answer they write and the
 * function that closes the overlay. That function stays empty until the overlay exists, because
 * the handlers are made before the dialog. Closing without a choice leaves the answer as it was
 * constructed, and the caller learns the outcome from the answer alone.
 */
#include "naljepnice/widgets/price_override_dialog.h"

#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/leave_guard.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_soft_button.h"
#include "naljepnice/vm/label_preview_state.h"

#include <QPointer>
#include <QVBoxLayout>
#include <memory>

QCoro::Task<PriceOverrideAnswer> showPriceOverrideDialog(const QWidget *context, QString title, QString prefill)
{
    // Both are shared pointers because the handlers copy their captures: they must write to the
    // very answer that is returned at the end, and see the closing function that is filled in
    // later.
    auto answer = std::make_shared<PriceOverrideAnswer>();
    auto finish = std::make_shared<std::function<void(int)>>();

    NeuFieldParams fp;
    fp.label = QStringLiteral("MPC");
    fp.keyboard = TesmorKeyboard::decimal;
    fp.textInputAction = TesmorInputAction::done;
    auto *field = new NeuField(fp);
    field->setObjectName(QStringLiteral("priceOverrideField"));
    field->setText(prefill);
    QPointer<NeuField> fieldRef(field);

    // Why a text was not taken, under the field until the next "Spremi".
    auto *problem = new DsText(QString(), 12.5, 500, errorColor());
    problem->setObjectName(QStringLiteral("priceOverrideProblem"));
    problem->setMaxLines(0);
    problem->setVisible(false);
    QPointer<DsText> problemRef(problem);
    auto *body = new QWidget;
    QPointer<QWidget> bodyRef(body);

    const auto save = [fieldRef, problemRef, bodyRef, answer, finish] {
        if (!fieldRef)
            return;
        // Parsing comes before the test for an unchanged form, so even an untouched prefill that
        // does not read as a price shows the problem instead of closing.
        const std::optional<double> v = LabelPreviewScreenState::parseOverrideInput(fieldRef->text());
        if (!v) {
            // The dialog stays open and says why.
            if (problemRef) {
                problemRef->setText(LabelPreviewScreenState::overrideInputProblem(fieldRef->text()));
                problemRef->setVisible(true);
            }
            return;
        }
        // The price as it opened saved again is no override: the label goes
        // on following the article's price.
        if (bodyRef && !leave_guard::formChanged(bodyRef)) {
            // The answer is not written here, so the caller gets the same as after a cancel.
            if (*finish)
                (*finish)(NeuModalOverlay::False);
            return;
        }
        // The answer has to be complete before the overlay is finished, since closing it lets the
        // waiting coroutine go on and copy the answer.
        answer->kind = PriceOverrideAnswer::set;
        answer->value = *v;
        answer->note = LabelPreviewScreenState::overrideRoundingNote(fieldRef->text());
        if (*finish)
            (*finish)(NeuModalOverlay::True);
    };
    // The save handler needs the field and the field needs the handler, so the field is made first
    // and gets its Enter action through a second copy of the parameters.
    NeuFieldParams withSubmit = fp;
    withSubmit.onSubmitted = [save](const QString &) { save(); };
    field->setParams(withSubmit);

    auto *v = new QVBoxLayout(body);
    v->setContentsMargins(0, 0, 0, 0);
    v->addWidget(field);
    v->addWidget(problem);

    const QColor danger = TesmorMaterialTheme::scheme(context ? TesmorTokens::isDark(context) : false).error;
    auto *remove = new NeuSoftButton({.label = QStringLiteral("Makni prepisivanje cijene"),
                                      .fg = danger,
                                      .onPressed = [answer, finish] {
                                          // The field is not read, so an override can be removed
                                          // whatever text stands there.
                                          answer->kind = PriceOverrideAnswer::remove;
                                          if (*finish)
                                              (*finish)(NeuModalOverlay::True);
                                      }});
    remove->setObjectName(QStringLiteral("removeOverride"));
    auto *cancel = new NeuSoftButton({.label = QStringLiteral("Odustani"), .onPressed = [fieldRef] {
                                          leave_guard::dismissDialogOf(fieldRef, NeuModalOverlay::False);
                                      }});
    cancel->setObjectName(QStringLiteral("cancelOverride"));
    // The price as it opens is the saved state: a typed one is asked about.
    leave_guard::guardForm(body);
    auto *saveButton = new NeuPrimaryButton({.label = QStringLiteral("Spremi"), .onPressed = save});
    saveButton->setObjectName(QStringLiteral("saveOverride"));

    NeuDialog::Params dp;
    dp.title = title;
    dp.icon = QStringLiteral("edit");
    dp.body = body;
    dp.actions = {remove, cancel, saveButton};
    dp.closeResult = false;
    auto *dialog = new NeuDialog(dp);
    // The task is kept instead of awaited at once. A QCoro task starts running when it is called,
    // so the overlay can be fetched and the closing function filled in before this coroutine
    // suspends; until then "Spremi" could record an answer but not close the dialog.
    QCoro::Task<std::optional<bool>> shown = showNeuDialogModal(context, dialog);
    QPointer<NeuModalOverlay> overlay = neuCurrentDialog();
    *finish = [overlay](int r) {
        if (overlay)
            overlay->finish(r);
    };
    if (fieldRef)
        fieldRef->editor()->setFocus();
    co_await std::move(shown);
    co_return PriceOverrideAnswer(*answer);
}
