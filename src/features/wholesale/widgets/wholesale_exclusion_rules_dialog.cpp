/*
 * Builds the dialog body that lists the wholesale exclusion rules, and the editor that adds or
 * changes one. The rules and the loading, saving and error state live in the view model; its
 * changed signal runs rebuild(), which redraws what depends on them. A save travels from the
 * editor through the submitter() callback to saveDraft() and on to the view model, and the outcome
 * returns the same way to decide whether the editor may close. The dialog can vanish while a
 * coroutine waits, so code that touches it after a co_await or from a button checks a QPointer
 * first.
 */
#include "features/wholesale/widgets/wholesale_exclusion_rules_dialog.h"
#include "utils/hr_format.h"

#include "app/theme/tesmor_neu_plus.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/clear_layout.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/ds_wrap.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_dropdown.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_form_dialog.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_pill.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_progress_indeterminate.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/neu_soft_button.h"
#include "features/wholesale/data/wholesale_api.h"
#include "features/wholesale/widgets/wholesale_ui.h"
#include "utils/coro_utils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace wholesale_ui;

namespace {

NeuPill *pill(const QString &label, const QString &icon, ColorFn colour)
{
    return new NeuPill(label, icon, std::move(colour));
}

// A label above its input.
QWidget *labelled(const QString &label, QWidget *input)
{
    // The box starts without a parent and owns the input through its layout; the layout the caller
    // adds the box to takes it over in turn.
    auto *box = new QWidget;
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    col->addWidget(text(label, 12, 700, muted()));
    col->addWidget(input);
    return box;
}

} // namespace

// Lays out the fixed frame once: notes, toolbar, error line and an empty list area. The default
// editor is the real form, which setEditor() can replace. The view model is a child of this
// widget.
WholesaleExclusionRulesDialog::WholesaleExclusionRulesDialog(WholesaleApi &api, QWidget *parent)
    : QWidget(parent), m_editor(&WholesaleExclusionRulesDialog::openEditor),
      m_vm(new WholesaleExclusionRulesVM(api, this))
{
    // sizeHint() returns the same 920 by 560, so the two must change together.
    setFixedSize(920, 560);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(text(QStringLiteral("Ovdje definiraj stavke koje se ne ubrajaju u VP analizu (npr. najam/usluge)."),
                        14, 600, standard(), 0));
    col->addSpacing(6);
    col->addWidget(text(QStringLiteral("Napomena: izmjene pravila vrijede kod idućeg uvoza. Za već učitane podatke "
                                       "ponovi uvoz."),
                        12, 500, muted(), 0));
    col->addSpacing(10);
    auto *toolbar = new QHBoxLayout;
    toolbar->setSpacing(8);
    // Kept as a plain QWidget pointer, but rebuild() casts it back to DsText, so it must go on
    // coming from text(). The same holds for the error line below.
    m_count = text(QString(), 14, 700, standard());
    toolbar->addWidget(m_count, 1);
    // The handler is left empty here because rebuild() sets it from the current state.
    m_refresh = new NeuIconAction(QStringLiteral("refresh"), QStringLiteral("Osvježi"), {}, 40);
    toolbar->addWidget(m_refresh);
    m_add = new NeuPrimaryButton({.label = QStringLiteral("Dodaj pravilo"), .icon = QStringLiteral("add")});
    m_add->setMinimumWidth(180);
    toolbar->addWidget(m_add);
    col->addLayout(toolbar);
    col->addSpacing(10);
    m_errorLine = text(QString(), 13, 700, errorColour(), 0);
    col->addWidget(m_errorLine);
    // A separate host with the stretch takes the height left over, and rebuild() can empty its
    // layout without touching the toolbar.
    auto *listHost = new QWidget;
    m_listArea = new QVBoxLayout(listHost);
    m_listArea->setContentsMargins(0, 0, 0, 0);
    col->addWidget(listHost, 1);
    connect(m_vm, &WholesaleExclusionRulesVM::changed, this, &WholesaleExclusionRulesDialog::rebuild);
    // Has to come last: rebuild() uses the count, both buttons, the error line and the list area
    // without checking for null.
    rebuild();
}

// The child view model is deleted only later, by the QObject base destructor, so it is still alive
// for this call.
WholesaleExclusionRulesDialog::~WholesaleExclusionRulesDialog() { m_vm->dispose(); }

// Needs a full rebuild because the add button and the buttons of each row depend on the flag.
void WholesaleExclusionRulesDialog::setMayChange(bool may)
{
    m_mayChange = may;
    rebuild();
}

// Creates the body, applies the user's rights, wraps it in a dialog with one close button and then
// waits for the overlay to close.
QCoro::Task<void> WholesaleExclusionRulesDialog::open(const QWidget *context, WholesaleApi &api, UserRights rights)
{
    auto *body = new WholesaleExclusionRulesDialog(api);
    body->setMayChange(rights.isManager());
    // Starts as an empty function because the button must exist before the dialog, and the dialog
    // before the overlay that can be closed. showWideDialog() fills it in; until then a press does
    // nothing.
    auto close = std::make_shared<std::function<void()>>();
    auto *closeButton = flatButton(QStringLiteral("Zatvori"), [close] {
        if (*close)
            (*close)();
    });
    auto *dialog = new NeuDialog({.title = QStringLiteral("Izuzeci veleprodaje"), .message = QString(),
                                  .type = NeuDialogType::info, .body = body, .actions = {closeButton},
                                  .maxWidth = 980});
    // Started without waiting, so the dialog can be shown while the rules are still being read.
    tesmor::fireAndForget(body->loadRules(), "wholesale rules load");
    co_await showWideDialog(context, dialog, 980, close);
}

// Brings the widgets in line with the view model. The toolbar is updated in place, while the list
// area is emptied and built anew, so a pointer to a row must not be kept across a call.
void WholesaleExclusionRulesDialog::rebuild()
{
    // Both buttons get an empty handler while a load or a save runs, so a second request cannot be
    // started from them.
    const bool idle = !loading() && !saving();
    const std::optional<QString> &failure = error();
    static_cast<DsText *>(m_count)->setText(tesmor::formatIntHr(rules().size()) + QStringLiteral(" pravila"));
    QPointer<WholesaleExclusionRulesDialog> self(this);
    m_refresh->setOnTap(idle ? std::function<void()>([self] {
        if (self)
            tesmor::fireAndForget(self->loadRules(), "wholesale rules load");
    })
                             : std::function<void()>());
    m_add->setOnPressed(idle ? std::function<void()>([self] {
        if (self)
            tesmor::fireAndForget(self->createRule(), "wholesale rule create");
    })
                             : std::function<void()>());
    m_add->setVisible(m_mayChange);
    auto *errorText = static_cast<DsText *>(m_errorLine);
    errorText->setText(failure ? QStringLiteral("Greška: ") + *failure : QString());
    m_errorLine->setVisible(bool(failure));
    // The gap of 10 below the message belongs to the error line itself, so it goes away together
    // with the message.
    m_errorLine->setContentsMargins(0, 0, 0, failure ? 10 : 0);

    clearLayout(m_listArea);
    // These pointers refer to the rows just cleared. They are refilled by ruleRow(), so the list
    // stays empty while loading or when there are no rules.
    m_rowButtons.clear();
    // Checked before the empty case: during a first load there are no rules yet, and the user
    // should see progress rather than the text that none exist.
    if (loading()) {
        auto *spin = new NeuProgressIndeterminate;
        spin->setFixedWidth(160);
        m_listArea->addStretch(1);
        m_listArea->addWidget(spin, 0, Qt::AlignCenter);
        m_listArea->addStretch(1);
        return;
    }
    if (rules().empty()) {
        auto *empty = text(QStringLiteral("Nema pravila. Dodaj prvo pravilo."), 14, 500, muted());
        empty->setAlignment(Qt::AlignCenter);
        m_listArea->addWidget(empty, 1);
        return;
    }
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setAttribute(Qt::WA_TranslucentBackground);
    scroll->viewport()->setAutoFillBackground(false);
    auto *inner = new QWidget;
    auto *rows = new QVBoxLayout(inner);
    rows->setContentsMargins(4, 4, 4, 4);
    rows->setSpacing(8);
    for (const WholesaleExclusionRule &r : rules())
        rows->addWidget(ruleRow(r));
    // Takes up the spare height, so that a few rows stay at the top instead of being stretched
    // over the area.
    rows->addStretch(1);
    scroll->setWidget(inner);
    inner->setAutoFillBackground(false); // setWidget turned it on
    m_listArea->addWidget(scroll, 1);
}

// Builds one card: pills for field, match and priority, the quoted pattern and the reason on the
// left, the two buttons on the right. The card is returned without a parent, and the layout in
// rebuild() takes it.
QWidget *WholesaleExclusionRulesDialog::ruleRow(const WholesaleExclusionRule &rule)
{
    auto *body = new QWidget;
    auto *row = new QHBoxLayout(body);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto *left = new QVBoxLayout;
    left->setSpacing(0);
    auto *pills = new DsWrap(6, 6);
    pills->addWidget(pill(wholesale::fieldLabel(rule.fieldName), QStringLiteral("rule"), fixedColor(QColor(0x00897B))));
    pills->addWidget(pill(wholesale::matchLabel(rule.matchType), QStringLiteral("filter_alt"),
                          fixedColor(QColor(0x1565C0))));
    pills->addWidget(pill(QStringLiteral("Prioritet ") + tesmor::formatIntHr(rule.priority), QStringLiteral("low_priority"),
                          fixedColor(QColor(0xEF6C00))));
    // Only an inactive rule gets a fourth pill; an active one is not marked.
    if (!rule.active)
        pills->addWidget(pill(QStringLiteral("Neaktivno"), QStringLiteral("pause"), errorColour()));
    left->addWidget(pills);
    left->addSpacing(8);
    left->addWidget(text(QLatin1Char('"') + rule.pattern + QLatin1Char('"'), 14, 700, standard(), 0));
    left->addSpacing(4);
    left->addWidget(text(rule.reason.isEmpty() ? QStringLiteral("-") : rule.reason, 13, 600, muted(), 0));
    row->addLayout(left, 1);

    QPointer<WholesaleExclusionRulesDialog> self(this);
    auto *buttons = new QVBoxLayout;
    buttons->setSpacing(8);
    // The lambda holds its own copy of the rule, because the reference points into the view
    // model's list, which may have changed by the time of the tap. While saving, the handler is
    // empty. The delete button works the same way.
    auto *edit = new NeuIconAction(QStringLiteral("edit"), QStringLiteral("Uredi"),
                                   saving() ? std::function<void()>() : [self, rule] {
                                       if (self)
                                           tesmor::fireAndForget(self->editRule(rule), "wholesale rule edit");
                                   },
                                   36);
    auto *del = new NeuIconAction(QStringLiteral("delete"), QStringLiteral("Obriši"),
                                  saving() ? std::function<void()>() : [self, rule] {
                                      if (self)
                                          tesmor::fireAndForget(self->deleteRule(rule), "wholesale rule delete");
                                  },
                                  36);
    buttons->addWidget(edit);
    buttons->addWidget(del);
    // Hidden only: shown while still without a parent, a button would open
    // as a window of its own.
    if (!m_mayChange) {
        edit->hide();
        del->hide();
    }
    buttons->addStretch(1);
    row->addLayout(buttons);
    // Added even when hidden, so the positions do not depend on the rights: the rule at index n
    // has its edit button at 2n and its delete button at 2n + 1, for example 4 and 5 for the third
    // rule.
    m_rowButtons << edit << del;
    return dsSurface(body, QMargins(10, 10, 10, 10),
                     [](const QWidget *w) { return TesmorNeuPlus::style(w, NeuState::raised, 12); });
}

// Draws nothing itself; the list is redrawn through the changed signal that the constructor
// connected to rebuild().
QCoro::Task<void> WholesaleExclusionRulesDialog::loadRules()
{
    QCoro::Task<void> reading = m_vm->loadRules();
    co_await reading;
}

// Turns the bool of saveDraft() into the editor's answer: no value means stored, while a value,
// even an empty text, means not stored and keeps the editor open. The captured pointer lives in
// the returned function object, so that object must outlive a call still in progress.
WholesaleExclusionRulesDialog::Submit WholesaleExclusionRulesDialog::submitter()
{
    QPointer<WholesaleExclusionRulesDialog> self(this);
    return [self](wholesale::RuleDraft draft) -> QCoro::Task<std::optional<QString>> {
        if (!self)
            co_return QString();
        QCoro::Task<bool> saving = self->saveDraft(std::move(draft));
        const bool saved = co_await saving;
        if (saved)
            co_return std::nullopt;
        // The dialog is checked again because it may have gone during the save. The text is empty
        // when there is no error to quote, for instance when saveDraft() declined because another
        // save was running.
        co_return self && self->error() ? QStringLiteral("Ne mogu spremiti pravilo: ") + *self->error() : QString();
    };
}

QCoro::Task<void> WholesaleExclusionRulesDialog::createRule()
{
    // The editor saves through this list and closes once the rule is stored.
    co_await m_editor(this, std::nullopt, submitter());
}

QCoro::Task<void> WholesaleExclusionRulesDialog::editRule(WholesaleExclusionRule rule)
{
    // The draft that comes back is not used, since submitter() has already stored it by then. The
    // rule is taken by value, so it stays valid for as long as the editor is open.
    co_await m_editor(this, rule, submitter());
}

// Stores a draft through the view model and reports the outcome in a snack bar.
QCoro::Task<bool> WholesaleExclusionRulesDialog::saveDraft(wholesale::RuleDraft d)
{
    // One save at a time: a second call returns false at once, without a message.
    if (saving())
        co_return false;
    QPointer<WholesaleExclusionRulesDialog> self(this);
    QCoro::Task<bool> op = m_vm->saveDraft(std::move(d));
    const bool saved = co_await op;
    // From here on members are used again, so a dialog deleted during the wait must end the method
    // here.
    if (!self)
        co_return false;
    if (saved)
        showNeuSnackBar(this, QStringLiteral("Pravilo je spremljeno."), NeuSnackType::success);
    else if (error())
        showNeuSnackBar(this, QStringLiteral("Ne mogu spremiti pravilo: ") + *error(), NeuSnackType::error);
    co_return saved;
}

// Asks first, then deletes through the view model and reports the result. The saving check comes
// before the question, so nobody is asked about a deletion that could not start.
QCoro::Task<void> WholesaleExclusionRulesDialog::deleteRule(WholesaleExclusionRule rule)
{
    if (saving())
        co_return;
    QPointer<WholesaleExclusionRulesDialog> self(this);
    const std::optional<bool> yes = co_await showNeuConfirmDialog(
        this, QStringLiteral("Brisanje pravila"), wholesale::deleteQuestion(rule), QStringLiteral("Obrisi"),
        NeuDialogType::destructive);
    // The answer has three states: none, no and yes. Only an explicit yes goes on.
    if (!self || !yes || !*yes)
        co_return;
    // The rule may be moved away only now, because the question above was built from it.
    QCoro::Task<bool> op = m_vm->deleteRule(std::move(rule));
    const bool deleted = co_await op;
    if (!self)
        co_return;
    if (deleted)
        showNeuSnackBar(this, QStringLiteral("Pravilo je obrisano."), NeuSnackType::success);
    else if (error())
        showNeuSnackBar(this, QStringLiteral("Ne mogu obrisati pravilo: ") + *error(), NeuSnackType::error);
}

// ---- the editor

namespace {

// The form inside the editor. It works on a RuleInputs value: the drop-downs write their choice
// into it at once, while the text fields and the check box are copied into it only by read().
class RuleEditor : public QWidget
{
public:
    explicit RuleEditor(wholesale::RuleInputs in) : m_in(std::move(in))
    {
        setFixedWidth(700);
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        col->addWidget(text(QStringLiteral("Odredi po kojem polju tražimo podudaranje i sto izostavljamo iz analize."),
                            13, 600, muted(), 0));
        col->addSpacing(12);
        auto *drops = new QHBoxLayout;
        drops->setSpacing(10);
        m_field = new NeuDropdown(QStringLiteral("rule"));
        m_field->setEntries(entriesOf(wholesale::fieldOptions(), m_in.fieldName), m_in.fieldName,
                            QStringLiteral("rule"));
        // The choice is kept only in m_in; read() does not ask the drop-downs again.
        m_field->setHandler([this](const QString &v) { m_in.fieldName = v; });
        m_match = new NeuDropdown(QStringLiteral("filter_alt"));
        m_match->setEntries(entriesOf(wholesale::matchOptions(), m_in.matchType), m_in.matchType,
                            QStringLiteral("filter_alt"));
        m_match->setHandler([this](const QString &v) { m_in.matchType = v; });
        drops->addWidget(labelled(QStringLiteral("Polje"), m_field), 1);
        drops->addWidget(labelled(QStringLiteral("Način podudaranja"), m_match), 1);
        col->addLayout(drops);
        col->addSpacing(10);
        // The field's own label is switched off because labelled() already draws one above it.
        m_pattern = new NeuField({.label = QStringLiteral("Uzorak"), .showLabel = false,
                                  .hint = QStringLiteral("npr. najam, usluga, 000123..."),
                                  .limit = &tesmor::limits::wholesaleRules::pattern});
        m_pattern->setText(m_in.pattern);
        col->addWidget(labelled(QStringLiteral("Uzorak"), m_pattern));
        col->addSpacing(10);
        auto *reasonRow = new QHBoxLayout;
        reasonRow->setSpacing(10);
        m_reason = new NeuField({.label = QStringLiteral("Razlog"), .showLabel = false,
                                 .hint = QStringLiteral("npr. Usluga / Najam"),
                                 .limit = &tesmor::limits::wholesaleRules::reason});
        m_reason->setText(m_in.reason);
        // The priority is kept as text here; turning the inputs into a draft is left to
        // ruleDraftFrom() when the form is read.
        m_priority = new NeuField({.label = QStringLiteral("Prioritet"), .keyboard = TesmorKeyboard::number,
                                   .showLabel = false, .hint = QStringLiteral("100")});
        m_priority->setText(m_in.priority);
        auto *priorityBox = labelled(QStringLiteral("Prioritet"), m_priority);
        priorityBox->setFixedWidth(120);
        reasonRow->addWidget(labelled(QStringLiteral("Razlog"), m_reason), 1);
        reasonRow->addWidget(priorityBox);
        col->addLayout(reasonRow);
        col->addSpacing(10);
        m_active = new QCheckBox(QStringLiteral("Pravilo je aktivno"));
        m_active->setChecked(m_in.active);
        col->addWidget(dsInset(m_active, QMargins(12, 10, 12, 10), 12));
    }

    // "Spremi": the draft, or why not.
    std::variant<wholesale::RuleDraft, QString> read()
    {
        m_in.pattern = m_pattern->text();
        m_in.reason = m_reason->text();
        m_in.priority = m_priority->text();
        m_in.active = m_active->isChecked();
        // Returns either a draft or the text to show as the refusal. The widgets are left as they
        // are, so the user can correct the input and try again.
        return wholesale::ruleDraftFrom(m_in);
    }

private:
    // The drop-down's entries from the (code, label) table: (label, code),
    // so that it shows the label and hands back the code. A stored code
    // outside the table is offered as it is.
    static QList<std::pair<QString, QString>> entriesOf(const QList<std::pair<QString, QString>> &options,
                                                        const QString &code)
    {
        QList<std::pair<QString, QString>> entries;
        bool known = false;
        for (const auto &[c, label] : options) {
            entries.append({label, c});
            known = known || c == code;
        }
        // Without this entry a stored code missing from the table would have nothing to select.
        // For a table holding a and b and a stored code c, the list gets a third entry with c as
        // both label and code.
        if (!known)
            entries.append({code, code});
        return entries;
    }

    wholesale::RuleInputs m_in;
    NeuDropdown *m_field;
    NeuDropdown *m_match;
    NeuField *m_pattern;
    NeuField *m_reason;
    NeuField *m_priority;
    QCheckBox *m_active;
};

} // namespace

// Shows the form and waits until it closes. The form's save step reads the inputs, passes the
// draft to the submit callback and records it only on success, so a cancelled form returns no
// value.
QCoro::Task<std::optional<wholesale::RuleDraft>> WholesaleExclusionRulesDialog::openEditor(
    const QWidget *context, std::optional<WholesaleExclusionRule> initial, Submit submit)
{
    // Shared between this coroutine and the save callback, which the form dialog is given as a
    // copy.
    auto result = std::make_shared<std::optional<wholesale::RuleDraft>>();
    auto *editor = new RuleEditor(wholesale::ruleInputsFor(initial));
    QPointer<RuleEditor> ed(editor);
    // The editor stays open with what was typed until the rule is stored.
    auto save = [ed, result, submit]() -> QCoro::Task<std::optional<QString>> {
        if (!ed)
            co_return QString();
        // Input that cannot form a draft is refused here, before anything is submitted.
        std::variant<wholesale::RuleDraft, QString> read = ed->read();
        if (const QString *refusal = std::get_if<QString>(&read))
            co_return *refusal;
        const wholesale::RuleDraft draft = std::get<wholesale::RuleDraft>(read);
        // With no callback a readable draft is enough. Otherwise a refusal returns before the
        // result is set, so a draft that was not stored is never handed back.
        if (submit) {
            const std::optional<QString> refusal = co_await submit(draft);
            if (refusal)
                co_return refusal;
        }
        *result = draft;
        co_return std::nullopt;
    };
    std::shared_ptr<NeuFormDialog> dialog = openNeuFormDialog(
        context,
        {.title = initial ? QStringLiteral("Uredi pravilo") : QStringLiteral("Novo pravilo"), .icon = QString(),
         .body = editor, .maxWidth = 760},
        save);
    // The result is read only after this wait, since a save can be tried several times while the
    // form is open.
    co_await neuFormDialogClosed(dialog);
    co_return std::optional<wholesale::RuleDraft>(*result);
}
