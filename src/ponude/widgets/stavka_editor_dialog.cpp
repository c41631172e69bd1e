/*
 * Edits one offer item on a working copy and keeps every derived price in step with what is typed.
 * The constructor builds the fields once; an edit then runs numberEdited, calcEdited or applyMpc,
 * which changes m_item or m_calc and ends in redraw. redraw writes the other fields' texts and
 * flags back and replaces the pills and buttons, so pointers to those last only until the next
 * call. Nothing reaches the offer from here: onClose(true) tells the caller to read item(), and
 * onClose(false) to leave it.
 */
#include "ponude/widgets/stavka_editor_dialog.h"

#include "app/theme/tesmor_tokens.h"
#include "app/widgets/leave_guard.h"
#include "app/widgets/clear_layout.h"
#include "app/widgets/ds_color.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/ds_wrap.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_info_pill.h"
#include "app/widgets/neu_number_field.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/neu_surface.h"
#include "core/offers/round2.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLineEdit>
#include <QResizeEvent>
#include <QScrollArea>

using namespace ponude;

namespace {

QString editorMoney(double v) { return priceFormat(v) + QStringLiteral(" €"); }

// The line has no parent yet; the layout it is added to gives it one.
QWidget *divider()
{
    auto *line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background: rgba(128,128,128,60); border: none;"));
    return line;
}

// Puts `w` in the slot in place of what was there. The slot must already have a layout, which is
// why the constructor gives each slot one before the first redraw.
void replaceIn(QWidget *slot, QWidget *w)
{
    clearLayout(slot->layout());
    slot->layout()->addWidget(w);
}
} // namespace

// The order matters: addNumber reads m_item and fills m_bound, the calculator loop fills
// m_calcFields, and the slots get their layouts, because the redraw near the end walks both lists
// and fills the slots. The leave guard comes last, so its snapshot is the item as the finished
// dialog shows it.
StavkaEditorDialog::StavkaEditorDialog(PonudaStavka copy, double minimum, MarginCalcTexts calc, QWidget *parent)
    : QWidget(parent), m_item(std::move(copy)), m_minimum(minimum), m_calc(std::move(calc))
{
    setObjectName(QStringLiteral("StavkaEditorDialog"));
    // Callbacks hold this pointer rather than `this`. It turns null when the dialog is destroyed,
    // so a callback that runs afterwards does nothing.
    QPointer<StavkaEditorDialog> self(this);
    auto *content = new QWidget;
    auto *v = new QVBoxLayout(content);
    v->setContentsMargins(4, 4, 4, 4);
    v->setSpacing(12);

    // Title row.
    auto *title = new QHBoxLayout;
    title->setSpacing(10);
    title->addWidget(dsIconTile(QStringLiteral("edit_note"), 34, 18,
                                [](const QWidget *w) { return TesmorTokens::accent(w); },
                                [](const QWidget *w) {
                                    return dsStyle(w, 2, 0.65, 0.25, 10, neuBase(w), TesmorTokens::stroke(w));
                                }));
    title->addWidget(new DsText(QStringLiteral("Uredi stavku ponude"), 17.5, 600, textAlpha(230)), 1);
    auto *close = new NeuIconAction(QStringLiteral("close"), QStringLiteral("Zatvori"), [self] {
        // onClose is tested as well because calling an empty std::function throws.
        if (self && self->onClose)
            self->onClose(false);
    }, 36);
    close->setObjectName(QStringLiteral("closeDialog"));
    title->addWidget(close);
    v->addLayout(title);

    // Code and name.
    auto *names = new QWidget;
    m_namesRow = new QBoxLayout(QBoxLayout::LeftToRight, names);
    m_namesRow->setContentsMargins(0, 0, 0, 0);
    m_namesRow->setSpacing(12);
    NeuFieldParams cp;
    cp.label = QStringLiteral("Šifra artikla");
    cp.textInputAction = TesmorInputAction::next;
    cp.limit = &tesmor::limits::offer::sifra;
    cp.onChanged = [self](const QString &t) {
        if (!self)
            return;
        // The code lives twice in the item, as a plain string and as the controller's text. Both
        // are written here so that neither lags behind the other, and the redraw lets the save
        // button follow the new check().
        self->m_item.sifra = t;
        self->m_item.sifraController.setText(t);
        self->redraw();
    };
    m_code = new NeuField(cp);
    m_code->setText(m_item.sifraController.text());
    // The name field starts from the code field's parameters and keeps their input action. Label,
    // limit and callback are replaced; a callback left over from the copy would write the name
    // into the code.
    NeuFieldParams np = cp;
    np.label = QStringLiteral("Naziv artikla");
    np.limit = &tesmor::limits::offer::naziv;
    np.onChanged = [self](const QString &t) {
        if (!self)
            return;
        self->m_item.naziv = t;
        self->m_item.nazivController.setText(t);
        self->redraw();
    };
    m_name = new NeuField(np);
    m_name->setText(m_item.nazivController.text());
    // Side by side the name gets twice the code's width, 4 parts to 2.
    m_namesRow->addWidget(m_code, 2);
    m_namesRow->addWidget(m_name, 4);
    v->addWidget(names);

    // Quantity, purchase price, discount and the net price.
    auto *first = new DsWrap(12, 12);
    // The braces fill a Bound in its declared order: label, field, controller, handler, error,
    // warning. The field is null here because addNumber sets it, and an empty {} stands for a flag
    // this number does not have. Zero counts as an error for the quantity: 0 is flagged, 0.5 is
    // not.
    addNumber(first, {QStringLiteral("Količina"), nullptr, [](PonudaStavka &s) -> tesmor::TypedAmount & { return s.kolicinaController; },
                      [](PonudaStavka &s, double x) { s.onKolicinaChanged(x); },
                      [](const PonudaStavka &s) { return s.kolicina <= 0; }, {}},
              220);
    addNumber(first, {QStringLiteral("Nabavna (€)"), nullptr, [](PonudaStavka &s) -> tesmor::TypedAmount & { return s.nabavnaController; },
                      [](PonudaStavka &s, double x) { s.onNabavnaChanged(x); },
                      [](const PonudaStavka &s) { return s.nabavna <= 0; }, {}},
              220);
    addNumber(first, {QStringLiteral("Rabat (%)"), nullptr, [](PonudaStavka &s) -> tesmor::TypedAmount & { return s.rabatController; },
                      [](PonudaStavka &s, double x) { s.onRabatChanged(x); }, {}, {}},
              220);
    // The net price is derived, so it gets a slot for a pill and no input field. It sits in the
    // same wrap as the numbers it follows from.
    m_netoSlot = new QWidget;
    new QVBoxLayout(m_netoSlot);
    m_netoSlot->layout()->setContentsMargins(0, 0, 0, 0);
    first->addWidget(m_netoSlot);
    v->addWidget(first);

    NeuFieldParams notep;
    notep.label = QStringLiteral("Opis / specifikacija artikla (opcionalno)");
    notep.maxLines = 4;
    notep.limit = &tesmor::limits::offer::opis;
    notep.textInputAction = TesmorInputAction::newline;
    // The note is stored without a redraw, so typing here does not rebuild the pills and buttons.
    // Its length is looked at when the save button is pressed.
    notep.onChanged = [self](const QString &t) {
        if (self)
            self->m_item.napomena = t;
    };
    m_note = new NeuField(notep);
    m_note->setObjectName(QStringLiteral("itemNote"));
    m_note->setText(m_item.napomena);
    m_note->setMinimumHeight(110);
    v->addWidget(m_note);

    v->addWidget(divider());
    v->addWidget(new DsText(QStringLiteral("Postavke artikla"), 15.5, 600, textAlpha(230)));

    // The calculator panel.
    auto *calcBody = new QWidget;
    auto *cv = new QVBoxLayout(calcBody);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->setSpacing(10);
    cv->addWidget(new DsText(QStringLiteral("Kalkulator MPC"), 14.5, 600, textAlpha(220)));
    auto *calcWrap = new DsWrap(12, 12);
    const QStringList calcLabels = {QStringLiteral("Popust kupcu (%)"), QStringLiteral("Kickback (%)"),
                                    QStringLiteral("Ciljna marža (%)"), QStringLiteral("PDV (%)")};
    // The position in this array is the calculator field's identity. calcLabels, the inputs array
    // in calcEdited and the label chain in redraw follow the same order; changing one alone would
    // store a text under another field's label.
    const tesmor::TypedAmount *calcTexts[] = {&m_calc.customerDiscount, &m_calc.kickback, &m_calc.targetMargin,
                                              &m_calc.vat};
    for (int i = 0; i < 4; ++i) {
        NeuNumberFieldParams p;
        p.label = calcLabels[i];
        p.onChanged = [self, i](const QString &t) {
            if (self)
                self->calcEdited(i, t);
        };
        auto *f = new NeuNumberField(p);
        f->setObjectName(QStringLiteral("calc%1").arg(i));
        f->setFixedWidth(200);
        calcTexts[i]->shown().showIn(f);
        m_calcFields << f;
        calcWrap->addWidget(f);
    }
    cv->addWidget(calcWrap);
    auto *calcRow = new QHBoxLayout;
    calcRow->setSpacing(12);
    m_calcPillSlot = new QWidget;
    new QVBoxLayout(m_calcPillSlot);
    m_calcPillSlot->layout()->setContentsMargins(0, 0, 0, 0);
    calcRow->addWidget(m_calcPillSlot, 1);
    m_applySlot = new QWidget;
    new QVBoxLayout(m_applySlot);
    m_applySlot->layout()->setContentsMargins(0, 0, 0, 0);
    // The width belongs to the slot, not to the button, because each redraw puts a new button in
    // it.
    m_applySlot->setFixedWidth(220);
    calcRow->addWidget(m_applySlot);
    cv->addLayout(calcRow);
    v->addWidget(dsInset(calcBody, QMargins(14, 12, 14, 12), 14));

    // Margin, RUC, MPC, customer's discount, VAT.
    auto *second = new DsWrap(12, 12);
    // A negative margin is an error; one below the minimum is a warning, and only if a minimum
    // above 0 is set. With a minimum of 15, a margin of 12 warns and -3 raises both flags; with a
    // minimum of 0, 12 raises none.
    addNumber(second, {QStringLiteral("Marža (%)"), nullptr, [](PonudaStavka &s) -> tesmor::TypedAmount & { return s.marzaController; },
                       [](PonudaStavka &s, double x) { s.onMarzaChanged(x); },
                       [](const PonudaStavka &s) { return s.marza < 0; },
                       [](const PonudaStavka &s, double minimum) { return minimum > 0 && s.marza < minimum; }},
              220);
    addNumber(second, {QStringLiteral("RUC (€)"), nullptr, [](PonudaStavka &s) -> tesmor::TypedAmount & { return s.rucController; },
                       [](PonudaStavka &s, double x) { s.onRucChanged(x); },
                       [](const PonudaStavka &s) { return s.ruc < 0; }, {}},
              220);
    addNumber(second, {QStringLiteral("MPC (€)"), nullptr, [](PonudaStavka &s) -> tesmor::TypedAmount & { return s.mpcController; },
                       [](PonudaStavka &s, double x) { s.onMpcChanged(x); }, {}, {}},
              220);
    addNumber(second, {QStringLiteral("Kupčev rabat (%)"), nullptr,
                       [](PonudaStavka &s) -> tesmor::TypedAmount & { return s.kupcevRabatController; },
                       [](PonudaStavka &s, double x) { s.onKupcevRabatChanged(x); }, {}, {}},
              260);
    // This is the item's own VAT, apart from the calculator's field with the same label: this one
    // changes m_item, the other m_calc.
    addNumber(second, {QStringLiteral("PDV (%)"), nullptr, [](PonudaStavka &s) -> tesmor::TypedAmount & { return s.pdvController; },
                       [](PonudaStavka &s, double x) { s.onPdvChanged(x); }, {}, {}},
              180);
    v->addWidget(second);

    m_summarySlot = new QWidget;
    new QVBoxLayout(m_summarySlot);
    m_summarySlot->layout()->setContentsMargins(0, 0, 0, 0);
    v->addWidget(m_summarySlot);

    m_buttonsSlot = new QWidget;
    // This slot's layout is horizontal, and redraw casts it back to QHBoxLayout, so the type must
    // stay as it is.
    auto *bl = new QHBoxLayout(m_buttonsSlot);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(12);
    v->addWidget(m_buttonsSlot);

    auto *scroll = new QScrollArea;
    scroll->setWidget(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The viewport and the content are made transparent so that the card's surface shows through
    // them.
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    auto *card = dsSurface(scroll, QMargins(18, 16, 18, 16), [](const QWidget *w) {
        return dsStyle(w, 4, 0.65, 0.25, 20, neuBase(w), TesmorTokens::stroke(w));
    });
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(card);
    // Fills the empty slots and creates the apply, cancel and save buttons for the first time.
    redraw();
    // Closing without saving after the item changed asks first; the
    // calculator's inputs are stored as they change and do not count.
    const PonudaStavka opened = m_item;
    // The snapshot is captured by value and compared with the item as it is when the guard asks. A
    // field put back to its opening value therefore no longer counts as a change, and neither does
    // text that was never accepted as a number.
    leave_guard::guardForm(this, [self, opened] { return self && !ponude::sameStoredValues(self->m_item, opened); });
}

QSize StavkaEditorDialog::sizeHint() const { return {1100, 760}; }

void StavkaEditorDialog::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // At 760 + 40 = 800 px and above the code and the name share a line; at 799 px they are
    // stacked. The direction is set only when it differs, so an ordinary resize does not touch the
    // row.
    const auto dir = e->size().width() >= 760 + 40 ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    if (m_namesRow->direction() != dir)
        m_namesRow->setDirection(dir);
}

// Makes the field for one Bound, fills it from the item and files it in m_bound. `host` must be a
// DsWrap, since the cast below is unchecked.
NeuNumberField *StavkaEditorDialog::addNumber(QWidget *host, Bound b, int width)
{
    QPointer<StavkaEditorDialog> self(this);
    // The size before the append is the position this entry will have: "Količina" gets 0 and
    // "Marža (%)", the fourth one added, gets 3. The callback keeps this index instead of a
    // pointer because a growing list may move its elements.
    const int index = int(m_bound.size());
    NeuNumberFieldParams p;
    p.label = b.label;
    p.onChanged = [self, index](const QString &t) {
        if (self)
            self->numberEdited(index, t);
    };
    auto *f = new NeuNumberField(p);
    f->setFixedWidth(width);
    b.controller(m_item).shown().showIn(f);
    // The field must be set before the append, which stores a copy of `b`; set afterwards, the
    // entry in the list would keep a null field.
    b.field = f;
    m_bound << b;
    static_cast<DsWrap *>(host)->addWidget(f);
    return f;
}

// Finds an item field by its exact label and returns null when there is none. The calculator's
// fields are not in m_bound, so "PDV (%)" gives the item's VAT field.
NeuNumberField *StavkaEditorDialog::numberField(const QString &label) const
{
    for (const Bound &b : m_bound)
        if (b.label == label)
            return b.field;
    return nullptr;
}

// Returns null for an index outside the list, negative ones included.
NeuNumberField *StavkaEditorDialog::calcField(int i) const
{
    return i >= 0 && i < m_calcFields.size() ? m_calcFields[i] : nullptr;
}

// The handler works on the item first, and the typed text goes into the controller after it, so
// what the user wrote is what the controller holds in the end. The redraw skips this field and
// refreshes the others, which keeps the typing undisturbed.
void StavkaEditorDialog::numberEdited(int index, const QString &text)
{
    Bound &b = m_bound[index];
    // Text that is no number leaves the item as it was; the text stays as typed.
    if (const std::optional<double> v = dialogNumber(text)) {
        b.handler(m_item, *v);
        b.controller(m_item) = text;
    }
    redraw(b.field);
}

// Unlike numberEdited, this stores the text even when it is no number; redraw then finds out
// whether the four inputs give a result. The owner is told before the redraw. `index` comes from
// the constructor's loop and is 0 to 3.
void StavkaEditorDialog::calcEdited(int index, const QString &text)
{
    tesmor::TypedAmount *inputs[] = {&m_calc.customerDiscount, &m_calc.kickback, &m_calc.targetMargin, &m_calc.vat};
    *inputs[index] = text;
    if (onCalcChanged)
        onCalcChanged(m_calc);
    redraw();
}

// The namespace is needed because inside the class the plain name means this member, which takes
// no arguments. No field counts as typed here, so the redraw rewrites each item field, the MPC
// among them.
void StavkaEditorDialog::applyMpc()
{
    ponude::applyMpc(m_item, m_calc);
    redraw();
}

// Brings the widgets in line with m_item and m_calc, and is the last step of edits that affect a
// price or the check. With `typed` null, each item field gets its text again. The calculator's
// fields get new flags but never new texts here, so typing in them is not disturbed.
void StavkaEditorDialog::redraw(NeuNumberField *typed)
{
    QPointer<StavkaEditorDialog> self(this);
    for (Bound &b : m_bound) {
        if (b.field != typed)
            b.controller(m_item).shown().showIn(b.field);
        // The parameters are built anew and set as a whole, so the label and the callback have to
        // be given again along with the changed flags.
        NeuNumberFieldParams p;
        p.label = b.label;
        // The elements lie side by side in memory, so the distance from the first one is the
        // index: the third entry gives 2, the same number addNumber gave it.
        const int index = int(&b - m_bound.data());
        p.onChanged = [self, index](const QString &t) {
            if (self)
                self->numberEdited(index, t);
        };
        // The function is tested before it is called: a Bound without an error or warning check
        // gets false, where calling the empty function would throw.
        p.error = b.error && b.error(m_item);
        p.warning = b.warning && b.warning(m_item, m_minimum);
        b.field->setParams(p);
    }

    NeuInfoPill::Params neto;
    neto.rows = {InfoRow{QStringLiteral("Neto cijena"), editorMoney(m_item.neto()), false}};
    replaceIn(m_netoSlot, new NeuInfoPill(neto));

    // One result serves the flags, both pill texts and the apply button, so these cannot disagree.
    // When it is empty, all four calculator fields are flagged, since no single one is singled
    // out.
    const std::optional<MarginCalculatorResult> r = marginCalcResult(m_calc);
    for (int i = 0; i < m_calcFields.size(); ++i) {
        NeuNumberFieldParams p;
        p.label = i == 0 ? QStringLiteral("Popust kupcu (%)")
                  : i == 1 ? QStringLiteral("Kickback (%)")
                  : i == 2 ? QStringLiteral("Ciljna marža (%)")
                           : QStringLiteral("PDV (%)");
        p.onChanged = [self, i](const QString &t) {
            if (self)
                self->calcEdited(i, t);
        };
        p.error = !r;
        m_calcFields[i]->setParams(p);
    }
    m_multiplierText = multiplierText(r);
    // The proposal depends on the item's purchase price too, so an edit of "Nabavna (€)" changes
    // this text although the calculator's inputs stay the same.
    m_proposedText = proposedMpcText(r, m_item.nabavna);
    NeuInfoPill::Params cp;
    cp.rows = {{QStringLiteral("Multiplikator"), m_multiplierText, true},
               {QStringLiteral("Predloženi MPC"), m_proposedText, true}};
    replaceIn(m_calcPillSlot, new NeuInfoPill(cp));
    NeuPrimaryButton::Params ap;
    ap.label = QStringLiteral("Primijeni MPC");
    ap.icon = QStringLiteral("calculate");
    // The button gets a handler only while there is an MPC to apply. The question is asked again
    // in each redraw, with the current result and purchase price.
    if (canApplyMpc(r, m_item.nabavna))
        ap.onPressed = [self] {
            if (self)
                self->applyMpc();
        };
    m_apply = new NeuPrimaryButton(ap);
    m_apply->setObjectName(QStringLiteral("applyMpc"));
    replaceIn(m_applySlot, m_apply);

    // The seven values stand in the order of the labels and emphasis flags below, and the loop
    // joins the three lists by index. A new value needs an entry at the same place in each. The
    // VPC comes as a raw number and is rounded here before it is formatted.
    m_summary = {editorMoney(m_item.neto()),       editorMoney(round2(m_item.vpcRaw())), editorMoney(m_item.mpc()),
                 editorMoney(m_item.iznos()),      editorMoney(m_item.ukupno()),         editorMoney(m_item.ruc),
                 editorMoney(m_item.rucUkupno())};
    NeuInfoPill::Params sp;
    const QStringList labels = {QStringLiteral("Neto"),           QStringLiteral("VPC"),
                                QStringLiteral("MPC (po kom)"),   QStringLiteral("Iznos (bez PDV-a)"),
                                QStringLiteral("Ukupno (s PDV-om)"), QStringLiteral("RUC / kom"),
                                QStringLiteral("RUC ukupno")};
    const QList<bool> emphasis = {false, true, true, false, true, false, true};
    for (int i = 0; i < labels.size(); ++i)
        sp.rows << InfoRow{labels[i], m_summary[i], emphasis[i]};
    replaceIn(m_summarySlot, new NeuInfoPill(sp));

    // Asked after the item has changed, so the label, the highlight and the handler of the new
    // save button all describe the same state of the item.
    const StavkaDialogCheck c = check();
    // This slot is cleared by hand because it takes a stretch and two buttons, where replaceIn
    // puts in a single widget.
    clearLayout(m_buttonsSlot->layout());
    auto *cancel = new NeuSoftButton({.label = QStringLiteral("Odustani"), .onPressed = [self] {
                                          if (self && self->onClose)
                                              self->onClose(false);
                                      }});
    cancel->setObjectName(QStringLiteral("cancelItem"));
    m_cancel = cancel;
    NeuPrimaryButton::Params sv;
    sv.label = c.label;
    sv.icon = QStringLiteral("save");
    sv.highlight = c.highlight();
    // The save button gets a handler only when the check allows saving.
    if (c.enabled())
        sv.onPressed = [self] {
            if (!self || !self->onClose)
                return;
            // A text past its limit is said here, where it can be shortened,
            // not when the offer is saved.
            if (const std::optional<QString> refusal = NeuField::refusalOf({self->m_code, self->m_name, self->m_note})) {
                showNeuSnackBar(self, *refusal, NeuSnackType::error);
                return;
            }
            // Reached only when none of the three texts was refused. The dialog does not hide or
            // delete itself; that is left to whoever set onClose.
            self->onClose(true);
        };
    m_save = new NeuPrimaryButton(sv);
    m_save->setObjectName(QStringLiteral("saveItem"));
    auto *bl = static_cast<QHBoxLayout *>(m_buttonsSlot->layout());
    // The stretch comes first and pushes both buttons to the right edge.
    bl->addStretch(1);
    bl->addWidget(cancel);
    bl->addWidget(m_save);
    m_save->setMinimumWidth(260);
}
