/*
 * Shows one offer with its items, and lets an unlocked user change the items, the validity and the
 * note. All edits go straight into m_offer, while m_savedOffer keeps the state last known to be
 * stored, so comparing the two tells whether leaving would lose work. build() makes the fixed
 * frame once, rebuildTable() makes one row per item, and refresh() brings figures, totals and
 * buttons in line with m_offer after an edit. The dialogs, the save and the PDF are coroutines;
 * after a wait they check that the screen still exists before touching it. Rows address their item
 * by index, so replacing an item must be followed by rebuildTable() and then refresh().
 */
#include "ponude/screens/pregled_stavki_screen.h"
#include "app/widgets/focus_in_view.h"
#include "utils/hr_format.h"

#include "app/widgets/leave_guard.h"
#include "app/widgets/ds_color.h"
#include "app/theme/tesmor_material_theme.h"
#include "app/theme/tesmor_tokens.h"
#include "app/widgets/clear_layout.h"
#include "app/widgets/ds_icon.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/ds_wrap.h"
#include "app/widgets/neu_card.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_info_pill.h"
#include "app/widgets/neu_overlay.h"
#include "app/widgets/neu_primary_button.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/neu_soft_button.h"
#include "app/widgets/page_stack.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "app/widgets/tesmor_screen_shell.h"
#include "core/preferences.h"
#include "core/offers/ponuda_api.h"
#include "core/offers/round2.h"
#include "ponude/utils/ponude_edit_code.h"
#include "ponude/widgets/ponude_ui_bits.h"
#include "ponude/widgets/stavka_editor_dialog.h"
#include "utils/coro_utils.h"
#include "utils/date_range.h"
#include "utils/text_utils.h"
#include "utils/live_pointer.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <QVBoxLayout>

using namespace ponude;

namespace {


QString stavkeMoney(double v) { return priceFormat(v) + QStringLiteral(" €"); }

} // namespace

// ---------------------------------------------------------------------------
// The screen

PregledStavkiScreen::PregledStavkiScreen(PonudaApi &api, Preferences &prefs, CompanyProfileStore &profile,
                                         Ponuda offer, std::optional<QString> creatorName, QWidget *parent)
    : QWidget(parent), m_api(api), m_prefs(prefs), m_profile(profile), m_offer(std::move(offer)),
      m_creatorName(std::move(creatorName)), m_editCode(loadPonudeEditCode()),
      // The role was stored at sign-in; until it is known the code is asked.
      m_role(editRoleFrom(prefs.getString(QStringLiteral("role")))), m_calc(loadMarginCalcPrefs(prefs)),
      m_vm(new PregledStavkiVM(api, this))
{
    setObjectName(QStringLiteral("PregledStavkiScreen"));
    // Trimmed before the copy below is taken, and an absent note becomes an empty one. Both sides
    // of the later comparison then start equal, so stray spaces in a stored note do not count as
    // an edit.
    m_offer.napomena = tesmor::trim(m_offer.napomena.value_or(QString()));
    m_savedOffer = m_offer;
    // Back, Escape, another rail entry or signing out ask before unlocked edits
    // go; the rows built below take the registration.
    QPointer<PregledStavkiScreen> self(this);
    m_form = leave_guard::guardPage(this, {.hasUnsavedWork = [self] { return self && self->hasUnsavedWork(); },
                                           .message =
                                               [] { return QStringLiteral("Promjene stavki ponude nisu spremljene."); },
                                           .save = {}});
    build();
    // Connected before the minimum margin is requested, so a change reported by that load already
    // reaches refresh().
    connect(m_vm, &PregledStavkiVM::changed, this, [this] { refresh(); });
    tesmor::fireAndForget(_loadMinimalnaMarza(), "offer details minimum margin");
}

// Compares values rather than remembering that something was typed: validity changed from 30 to 15
// and back to 30 is no unsaved work. A locked screen has none by definition. The four-iterator
// std::equal also gives false when the item counts differ, without reading past the shorter list.
bool PregledStavkiScreen::hasUnsavedWork() const
{
    if (!m_unlocked)
        return false;
    const Ponuda &a = m_offer, &b = m_savedOffer;
    return a.daniValjanja != b.daniValjanja || a.napomena.value_or(QString()) != b.napomena.value_or(QString()) ||
           !std::equal(a.stavke.begin(), a.stavke.end(), b.stavke.begin(), b.stavke.end(), &ponude::sameStoredValues);
}

PregledStavkiScreen::~PregledStavkiScreen()
{
    // The view model is a child object, deleted only after this body has run, so it is told to
    // stop while the screen's members are still whole. An open dialog is then ended with -1, which
    // neither waiting coroutine takes for its accepting result 1, so nothing is unlocked and no
    // item is replaced.
    m_vm->dispose();
    if (m_dialog)
        m_dialog->finish(-1);
}

QList<PregledStavkiRow *> PregledStavkiScreen::rows() const { return m_rows; }
// Set for both the code dialog and the item editor, and it keeps a second one from opening.
// m_itemDialog is set beside it only while the item editor is open.
NeuModalOverlay *PregledStavkiScreen::openDialog() const { return m_dialog; }
StavkaEditorDialog *PregledStavkiScreen::itemDialog() const { return m_itemDialog; }
QStringList PregledStavkiScreen::totalTexts() const { return m_totalTexts; }

void PregledStavkiScreen::showSnack(const QString &message, bool isError)
{
    showNeuSnackBar(this, message, isError ? NeuSnackType::error : NeuSnackType::success);
}

// Nothing here touches the screen after the wait, so no liveness check is needed. The loaded
// figure is read through m_vm->minimum() when an item dialog opens; a dialog opened before that
// gets whatever minimum() gives at that moment.
QCoro::Task<void> PregledStavkiScreen::_loadMinimalnaMarza()
{
    QCoro::Task<void> loading = m_vm->loadMinimum();
    co_await loading;
}

void PregledStavkiScreen::build()
{
    QPointer<PregledStavkiScreen> self(this);
    m_lock = new NeuIconAction(QStringLiteral("lock"), QStringLiteral("Otključaj uređivanje"), [self] {
        if (self && !self->m_unlocked)
            tesmor::fireAndForget(self->_otkljucajUredjivanje(), "offer details unlock");
    });
    m_lock->setObjectName(QStringLiteral("lockButton"));
    TesmorNeuAppBar::Params bar;
    bar.title = QStringLiteral("Ponuda ") + m_offer.brojPonude;
    bar.icon = QStringLiteral("receipt_long");
    bar.helpKey = QStringLiteral("Detalji ponude");
    bar.actions = {m_lock};
    bar.showBack = true;
    bar.onBack = [self] {
        if (self)
            if (PageStack *stack = PageStack::of(self))
                tesmor::fireAndForget(stack->pop(), "offer details back");
    };
    auto *appBar = new TesmorNeuAppBar(bar);

    auto *page = new QWidget;
    auto *pv = new QVBoxLayout(page);
    pv->setContentsMargins(16, 8, 16, 16);
    pv->setSpacing(14);

    // Header card.
    auto *header = new QWidget;
    auto *hv = new QVBoxLayout(header);
    hv->setContentsMargins(0, 0, 0, 0);
    hv->setSpacing(10);
    auto *customer = new DsText(m_offer.kupac, 22, 700, [](const QWidget *w) { return TesmorTokens::accent(w); });
    hv->addWidget(customer);
    QList<InfoRow> facts = {{QStringLiteral("Datum"), tesmor::formatDateHr(m_offer.datum), false},
                            {QStringLiteral("Valjanost"), QStringLiteral("%1 dana").arg(tesmor::formatIntHr(m_offer.daniValjanja)), false}};
    // The author row appears only for a name with visible characters; a missing or blank one adds
    // no row.
    m_hasAuthorPill = m_offer.createdByName && !tesmor::isBlank(*m_offer.createdByName);
    if (m_hasAuthorPill)
        facts << InfoRow{QStringLiteral("Izradio"), tesmor::trim(*m_offer.createdByName), false};
    hv->addWidget(new NeuInfoPill({facts}));
    // Left empty here. refresh() clears and refills this slot, so the totals can be replaced
    // without disturbing the rest of the header card. The buttons' slot further down works the
    // same way.
    m_totalsSlot = new QWidget;
    new QVBoxLayout(m_totalsSlot);
    m_totalsSlot->layout()->setContentsMargins(0, 0, 0, 0);
    hv->addWidget(m_totalsSlot);
    pv->addWidget(new NeuCard(header));

    // Validity, only while unlocked.
    m_daysRow = new QWidget;
    auto *dr = new QHBoxLayout(m_daysRow);
    dr->setContentsMargins(4, 0, 4, 0);
    dr->setSpacing(10);
    dr->addWidget(new DsIcon(QStringLiteral("timer"), 20, textAlpha(190)));
    NeuFieldParams dp;
    dp.hint = QStringLiteral("dana");
    dp.showLabel = false;
    dp.dense = true;
    dp.keyboard = TesmorKeyboard::number;
    dp.textAlign = Qt::AlignRight;
    dp.onChanged = [self](const QString &t) {
        if (self) {
            // Written into the offer on each change, so hasUnsavedWork() and the save see it
            // without reading the field again.
            self->m_offer.daniValjanja = validityDaysFrom(t);
            self->refresh();
        }
    };
    m_days = new NeuField(dp);
    m_days->setObjectName(QStringLiteral("daysField"));
    m_days->setFixedWidth(110);
    m_days->setText(QString::number(m_offer.daniValjanja));
    dr->addWidget(m_days);
    dr->addWidget(new DsText(QStringLiteral("dana valjanosti"), 14, 500, textAlpha(210)));
    dr->addStretch(1);
    pv->addWidget(m_daysRow);

    // Note.
    auto *noteBody = new QWidget;
    auto *nv = new QVBoxLayout(noteBody);
    nv->setContentsMargins(0, 0, 0, 0);
    nv->setSpacing(8);
    nv->addWidget(new DsText(QStringLiteral("Napomena dokumenta"), 15.5, 600, textAlpha(230)));
    NeuFieldParams np;
    np.showLabel = false;
    np.maxLines = 5;
    np.hint = QStringLiteral("Upišite napomenu za cijelu ponudu...");
    np.limit = &tesmor::limits::offer::napomena;
    np.textInputAction = TesmorInputAction::newline;
    np.onChanged = [self](const QString &t) {
        // The offer holds the trimmed text while the field keeps what was typed, so a trailing
        // space alone is no change. No refresh() is needed: while unlocked the note card is shown
        // whatever the note says.
        if (self)
            self->m_offer.napomena = tesmor::trim(t);
    };
    m_note = new NeuField(np);
    m_note->setObjectName(QStringLiteral("noteField"));
    m_note->setText(m_offer.napomena.value_or(QString()));
    m_note->setMinimumHeight(96);
    nv->addWidget(m_note);
    // The note as plain text for the locked state. It is filled once, which is enough because the
    // note is edited only after unlocking, and refresh() hides this text from then on.
    auto *noteText = new DsText(m_offer.napomena.value_or(QString()), 13.5, 400, textAlpha(210));
    noteText->setMaxLines(0);
    m_noteText = noteText;
    nv->addWidget(noteText);
    m_noteCard = new NeuCard(noteBody);
    pv->addWidget(m_noteCard);

    // Item table.
    auto *table = new QWidget;
    auto *tv = new QVBoxLayout(table);
    tv->setContentsMargins(0, 0, 0, 0);
    tv->setSpacing(2);
    m_header = PregledStavkiRow::headerRow();
    tv->addWidget(m_header);
    auto *rowsHost = new QWidget;
    m_tableRows = new QVBoxLayout(rowsHost);
    m_tableRows->setContentsMargins(0, 0, 0, 0);
    m_tableRows->setSpacing(2);
    tv->addWidget(rowsHost);
    auto *hscroll = new QScrollArea;
    m_tableScroll = hscroll;
    m_table = table;
    hscroll->setObjectName(QStringLiteral("itemTableScroll"));
    hscroll->setWidget(table);
    // The table widens with the viewport when there is room to spare. Once the columns need more
    // than that, it keeps its minimum width and scrolls sideways.
    hscroll->setWidgetResizable(true);
    hscroll->setFrameShape(QFrame::NoFrame);
    hscroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    hscroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    hscroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    pv->addWidget(new NeuCard(hscroll));
    // Scrolled sideways, the columns that name an item stay at the left.
    connect(hscroll->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeLeads(); });
    // A cell taking the focus is brought out from under them (the scroll
    // area's own move to a focused cell runs first and knows nothing of
    // them).
    // (The focus also moves while the screen's children are deleted, after
    // its own destructor.)
    connect(qApp, &QApplication::focusChanged, this, [self = tesmor::LivePointer<PregledStavkiScreen>(this)](QWidget *, QWidget *now) {
        // The signal covers the whole application, so anything outside the table is ignored, as
        // are cells sitting directly in a frozen lead, which are in view at any scroll position.
        // The zero timer lets the scroll area finish its own move first; the screen or the cell
        // may be deleted before it fires, hence both checks.
        if (self && now && self->m_table->isAncestorOf(now) && !qobject_cast<FrozenLead *>(now->parentWidget()))
            QTimer::singleShot(0, self.get(), [self, cell = QPointer<QWidget>(now)] {
                if (self && cell)
                    self->showBesideLeads(cell);
            });
    });

    m_buttonsSlot = new QWidget;
    auto *bl = new QHBoxLayout(m_buttonsSlot);
    bl->setContentsMargins(0, 0, 0, 0);
    bl->setSpacing(14);
    pv->addWidget(m_buttonsSlot);
    pv->addStretch(1);

    auto *scroll = ponude_ui::plainScroll(page, "detailsScroll");
    auto *shell = new TesmorScreenShell({appBar, scroll});
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(shell);

    // Rows first: refresh() only fills rows that already exist, and it fits the header to them.
    rebuildTable();
    refresh();
}

// Replaces all rows with new ones built from m_offer.stavke. Needed whenever an item is swapped or
// the lock state changes, since a row gets its item and its editability when it is constructed.
void PregledStavkiScreen::rebuildTable()
{
    for (PregledStavkiRow *r : m_rows) {
        // Deletion is deferred because a rebuild may be started from a row's own callback. Until
        // then the old rows are still in the layout; hiding them makes the layout skip them,
        // otherwise the height measured below would count old and new rows together.
        r->hide();
        r->deleteLater();
    }
    m_rows.clear();
    QPointer<PregledStavkiScreen> self(this);
    for (int i = 0; i < m_offer.stavke.size(); ++i) {
        // The row registers with the leave guard through m_form, so the guard has to be set up
        // before the first rebuild.
        auto *row = new PregledStavkiRow(*m_form, m_offer.stavke[i], m_unlocked);
        // The index stays right only as long as the rows and the item list match. cellEdited()
        // checks its range again before using it.
        row->onCellEdited = [self, i](PregledStavkiRow::Column c, const QString &t) {
            if (self)
                self->cellEdited(i, int(c), t);
        };
        row->onEdit = [self, i] {
            if (self)
                tesmor::fireAndForget(self->_otvoriEditorStavke(i), "offer item dialog");
        };
        // textEdited fires for the user's typing only, not for setText(), so text set by the
        // program is not written back into the offer as if it had been typed.
        connect(row->noteCell(), &QLineEdit::textEdited, this, [self, i](const QString &t) {
            // Stored as typed; nothing else follows a note.
            if (self && i < self->m_offer.stavke.size())
                self->m_offer.stavke[i].napomena = t;
        });
        m_tableRows->addWidget(row);
        row->show(); // now, so the table's height below counts it
        m_rows << row;
    }
    // The page scrolls, not the table: the table shows every row.
    m_table->adjustSize();
    // Room for the horizontal scroll bar is added even when it is not showing, so its appearance
    // does not cover the last row. With a table 300 high and a bar hint of 12, the height is 300 +
    // 12 + 4 = 316.
    m_tableScroll->setFixedHeight(m_table->sizeHint().height() + m_tableScroll->horizontalScrollBar()->sizeHint().height() + 4);
    // New leads have to be given the current offset here, because a rebuild need not move the
    // scroll bar and valueChanged would then not fire.
    placeLeads();
}

// Passes the horizontal scroll position to each frozen lead, in the header as in the rows. As the
// table moves left by that amount, the leads shift right by the same amount and appear to stand
// still.
void PregledStavkiScreen::placeLeads()
{
    const int offset = m_tableScroll->horizontalScrollBar()->value();
    for (FrozenLead *lead : m_table->findChildren<FrozenLead *>())
        lead->setOffset(offset);
}

// Scrolls sideways just far enough for a cell to lie between the frozen leads and the right edge.
// The width of the first lead stands for all of them. Nothing moves for a hidden cell or when
// there are no leads.
void PregledStavkiScreen::showBesideLeads(QWidget *cell)
{
    const auto leads = m_table->findChildren<FrozenLead *>();
    if (leads.isEmpty() || !cell->isVisible() || leads.first()->isAncestorOf(cell))
        return;
    QScrollBar *bar = m_tableScroll->horizontalScrollBar();
    const int left = cell->mapTo(m_table, QPoint(0, 0)).x();
    const int right = left + cell->width();
    const int lead = leads.first()->leadWidth();
    const int view = m_tableScroll->viewport()->width();
    // With leads 200 wide and the bar at 100, a cell at 250 appears at 150, under the leads. The
    // bar goes to 250 - 200 = 50 and the cell starts right beside them.
    if (left - bar->value() < lead)
        bar->setValue(left - lead);
    else if (right - bar->value() > view)
        bar->setValue(std::min(left - lead, right - view));
}

// Takes one typed cell into the item in two steps: the matching handler recalculates from the
// number, then the typed text is put back. refresh() then carries the result to the rows, totals
// and buttons.
void PregledStavkiScreen::cellEdited(int row, int column, const QString &text)
{
    if (!m_unlocked || row < 0 || row >= m_offer.stavke.size())
        return;
    PonudaStavka &s = m_offer.stavke[row];
    const tesmor::TypedAmount typed(text);
    const double v = cellNumber(typed);
    switch (PregledStavkiRow::Column(column)) {
    case PregledStavkiRow::kolicina: s.onKolicinaChanged(v); break;
    case PregledStavkiRow::nabavna: s.onNabavnaChanged(v); break;
    case PregledStavkiRow::rabat: s.onRabatChanged(v); break;
    case PregledStavkiRow::pdv: s.onPdvChanged(v); break;
    case PregledStavkiRow::marza: s.onMarzaChanged(v); break;
    case PregledStavkiRow::kupcevRabat: s.onKupcevRabatChanged(v); break;
    case PregledStavkiRow::ruc: s.onRucChanged(v); break;
    case PregledStavkiRow::mpc: s.onMpcChanged(v); break;
    case PregledStavkiRow::columnCount: return;
    }
    // The typed field's own text stays as typed.
    switch (PregledStavkiRow::Column(column)) {
    case PregledStavkiRow::kolicina: s.kolicinaController = typed; break;
    case PregledStavkiRow::nabavna: s.nabavnaController = typed; break;
    case PregledStavkiRow::rabat: s.rabatController = typed; break;
    case PregledStavkiRow::pdv: s.pdvController = typed; break;
    case PregledStavkiRow::marza: s.marzaController = typed; break;
    case PregledStavkiRow::kupcevRabat: s.kupcevRabatController = typed; break;
    case PregledStavkiRow::ruc: s.rucController = typed; break;
    case PregledStavkiRow::mpc: s.mpcController = typed; break;
    case PregledStavkiRow::columnCount: break;
    }
    refresh();
}

// Brings the visible state in line with m_offer, m_unlocked and the running save. It builds new
// pills and buttons each time, so m_save and m_pdf point to the current pair only until the next
// call; do not keep them across one.
void PregledStavkiScreen::refresh()
{
    // Bounded by both lists, as they can differ in length between a change of the items and the
    // next rebuildTable().
    for (int i = 0; i < m_rows.size() && i < m_offer.stavke.size(); ++i)
        m_rows[i]->refresh(m_offer.stavke[i]);
    PregledStavkiRow::fitTotals(m_header, m_rows);

    const PonudaTotals t = totalsOf(m_offer.stavke);
    // In the order without PDV, with PDV, RUC. The pills below pick their texts by these
    // positions, and totalTexts() returns the same strings.
    m_totalTexts = {stavkeMoney(t.bezPdv), stavkeMoney(t.sPdv), stavkeMoney(t.ruc)};
    clearLayout(m_totalsSlot->layout());
    auto *pills = new DsWrap(12, 10);
    pills->setObjectName(QStringLiteral("totalsPills"));
    const auto pill = [&](const QString &label, const QString &value, std::optional<QColor> accent,
                          const QString &icon) {
        NeuInfoPill::Params tp;
        tp.rows = {InfoRow{label, value, accent.has_value()}};
        tp.accent = accent;
        tp.icon = icon;
        pills->addWidget(new NeuInfoPill(tp));
    };
    pill(QStringLiteral("Bez PDV-a"), m_totalTexts[0], std::nullopt, QStringLiteral("receipt"));
    pill(QStringLiteral("S PDV-om"), m_totalTexts[1], TesmorTokens::accent(this), QStringLiteral("euro"));
    // RUC in teal from 0 up, in the error colour below.
    pill(QStringLiteral("RUC"), m_totalTexts[2], t.ruc >= 0 ? QColor(0xFF14B8A6) : ::errorColor()(this),
         QStringLiteral("trending_up"));
    m_totalsSlot->layout()->addWidget(pills);

    m_daysRow->setVisible(m_unlocked);
    const bool noteShown = m_unlocked || !tesmor::isBlank(m_offer.napomena.value_or(QString()));
    m_noteCard->setVisible(noteShown);
    m_note->setVisible(m_unlocked);
    m_noteText->setVisible(!m_unlocked);

    const bool negative = hasNegative(m_offer.stavke);
    QLayout *bl = m_buttonsSlot->layout();
    clearLayout(bl);
    QPointer<PregledStavkiScreen> self(this);
    NeuPrimaryButton::Params sp;
    sp.label = saveButtonLabel(negative, saving());
    sp.icon = QStringLiteral("save");
    sp.loading = saving();
    sp.highlight = negative;
    // Saving gets a handler only when unlocked, with no negative figure and no save running. The
    // PDF button is bound only by the negative check, so it also works on a locked offer.
    if (m_unlocked && !negative && !saving())
        sp.onPressed = [self] {
            if (self)
                tesmor::fireAndForget(self->_spremiPromjene(), "offer details save");
        };
    m_save = new NeuPrimaryButton(sp);
    m_save->setObjectName(QStringLiteral("saveButton"));
    NeuPrimaryButton::Params pp;
    pp.label = QStringLiteral("Generiraj PDF");
    pp.icon = QStringLiteral("picture_as_pdf");
    pp.highlight = negative;
    if (!negative)
        pp.onPressed = [self] {
            if (self)
                tesmor::fireAndForget(self->_openPdf(), "offer details pdf");
        };
    m_pdf = new NeuPrimaryButton(pp);
    m_pdf->setObjectName(QStringLiteral("pdfButton"));
    static_cast<QHBoxLayout *>(bl)->addWidget(m_save, 1);
    static_cast<QHBoxLayout *>(bl)->addWidget(m_pdf, 1);
}

// Switches the screen to editing. The rows are built anew because they take their editability at
// construction, and refresh() then reveals the validity row and the note field.
void PregledStavkiScreen::unlock(const QString &message)
{
    m_unlocked = true;
    m_lock->setIcon(QStringLiteral("lock_open"));
    m_lock->setToolTip(QStringLiteral("Uređivanje omogućeno"));
    m_days->setText(QString::number(m_offer.daniValjanja));
    m_note->setText(m_offer.napomena.value_or(QString()));
    rebuildTable();
    refresh();
    showSnack(message);
}

// Unlocks at once for a user whose stored role allows it, otherwise asks for the code in a dialog.
// A wrong code leaves the dialog open for another try; only the right one ends it with 1.
QCoro::Task<void> PregledStavkiScreen::_otkljucajUredjivanje()
{
    if (m_unlocked || m_dialog)
        co_return;
    if (m_role != EditRole::none) {
        unlock(roleUnlockedMessage(m_role));
        co_return;
    }
    QPointer<PregledStavkiScreen> self(this);
    // The buttons need a way to close the overlay before the overlay exists. They share this
    // holder, which stays empty until the overlay is opened, so each use tests it first.
    auto finish = std::make_shared<std::function<void(int)>>();
    auto *body = new QWidget;
    auto *bv = new QVBoxLayout(body);
    bv->setContentsMargins(0, 0, 0, 0);
    bv->setSpacing(12);
    NeuFieldParams fp;
    fp.label = QStringLiteral("Šifra");
    fp.hint = QStringLiteral("Šifra");
    fp.icon = QStringLiteral("key");
    fp.showLabel = false;
    auto *field = new NeuField(fp);
    field->setObjectName(QStringLiteral("codeField"));
    field->lineEdit()->setEchoMode(QLineEdit::Password);
    field->lineEdit()->setStyleSheet(
        QStringLiteral("QLineEdit { lineedit-password-character: 8226; background: transparent; border: none; }"));
    const std::optional<QString> code = m_editCode;
    const auto tryCode = [self, field, finish, code] {
        if (!self)
            return;
        if (editCodeMatches(field->text(), code)) {
            // The server asks a user who did not write the offer for it too.
            self->m_typedCode = field->text();
            if (*finish)
                (*finish)(1);
        } else {
            self->showSnack(kWrongCodeMessage, true);
            // Enter and the button both take the keyboard from the field:
            // give it back with the wrong code selected, so the next try is
            // typed over it.
            field->lineEdit()->setFocus(Qt::OtherFocusReason);
            field->lineEdit()->selectAll();
        }
    };
    // Set in a second step because tryCode needs the field, which therefore has to be created
    // before its Enter handler.
    NeuFieldParams withEnter = field->params();
    withEnter.onSubmitted = [tryCode](const QString &) { tryCode(); };
    field->setParams(withEnter);
    bv->addWidget(field);
    auto *cancel = new NeuSoftButton({.label = QStringLiteral("Odustani"), .onPressed = [finish] {
                                          if (*finish)
                                              (*finish)(0);
                                      }});
    cancel->setObjectName(QStringLiteral("cancelCode"));
    auto *ok = new NeuPrimaryButton({.label = QStringLiteral("Otključaj"), .onPressed = tryCode,
                                     .icon = QStringLiteral("lock_open")});
    ok->setObjectName(QStringLiteral("confirmCode"));
    NeuDialog::Params dp;
    dp.title = QStringLiteral("Unesi šifru za uređivanje");
    dp.icon = QStringLiteral("lock");
    dp.type = NeuDialogType::warning;
    dp.body = body;
    dp.actions = {cancel, ok};
    dp.maxWidth = 440;
    dp.closeResult = false;
    auto *dialog = new NeuDialog(dp);
    // Not closed by a press outside: the code is typed on purpose.
    auto *overlay = NeuModalOverlay::open(neuOverlayHost(this), dialog, QColor(0, 0, 0, 140), 440 + 48, 24, false);
    // Closing from the dialog's own frame counts as cancelling, whatever value it reports.
    connect(dialog, &NeuDialog::closeRequested, overlay, [overlay](std::optional<bool>) { overlay->finish(0); });
    QPointer<NeuModalOverlay> op(overlay);
    *finish = [op](int r) {
        if (op)
            op->finish(r);
    };
    m_dialog = overlay;
    overlay->show();
    field->lineEdit()->setFocus();
    const int result = co_await neuAwaitOverlay(overlay);
    // The screen may have been deleted during the wait, so no member may be read before this
    // check.
    if (!self)
        co_return;
    m_dialog = nullptr;
    if (result == 1)
        unlock(kPinUnlockedMessage);
}

// Stores the edited offer and, on success, leaves the page. The negative check is repeated here
// although the button has no handler in that case, because the figures may be reached by other
// callers too.
QCoro::Task<void> PregledStavkiScreen::_spremiPromjene()
{
    if (hasNegative(m_offer.stavke)) {
        showSnack(QStringLiteral("Ne možete spremiti – RUC ili marža su negativni!"), true);
        co_return;
    }
    if (saving())
        co_return;
    QPointer<PregledStavkiScreen> self(this);
    // The text a save refuses for its length is where the user goes on.
    if (const std::optional<tesmor::FieldRefusal> refused = PregledStavkiVM::limitRefusal(m_offer)) {
        const int row = refused->field.toInt();
        // The refusal names either the document's note or an item by its row number as text. The
        // name must be tested first: toInt() gives 0 for text that is not a number, so "napomena"
        // would otherwise point at the first row.
        if (refused->field == QStringLiteral("napomena"))
            pointAtField(m_note);
        else if (row >= 0 && row < m_rows.size())
            pointAtField(m_rows[row]->noteCell());
    }
    QCoro::Task<std::optional<QString>> request = m_vm->save(m_offer, m_typedCode);
    const std::optional<QString> failure = co_await request;
    if (!self)
        co_return;
    // On failure the screen stays open and m_savedOffer is left alone, so the edits remain and
    // still count as unsaved.
    if (failure) {
        showSnack(*failure, true);
        co_return;
    }
    // Moved up to the stored state before the page closes, so hasUnsavedWork() no longer sees the
    // edits that were just saved.
    m_savedOffer = m_offer;
    showSnack(QStringLiteral("Promjene su uspješno spremljene."));
    if (onSaved)
        onSaved();
    if (PageStack *stack = PageStack::of(this))
        stack->popNow();
}

QCoro::Task<void> PregledStavkiScreen::_openPdf()
{
    if (hasNegative(m_offer.stavke)) {
        showSnack(QStringLiteral("Ne možete generirati PDF – RUC ili marža su negativni!"), true);
        co_return;
    }
    // While unlocked this button saves instead of opening a PDF, and _spremiPromjene() closes the
    // page when that succeeds. The PDF below is thus opened only from a locked screen, whose offer
    // has no unsaved edits.
    if (m_unlocked) {
        co_await _spremiPromjene();
        co_return;
    }
    QPointer<PregledStavkiScreen> self(this);
    // Keep this a named local. A coroutine lambda reads its captured `this` from the lambda object
    // after each suspension, so the object has to live until the awaited task has ended.
    auto open = [this]() -> QCoro::Task<void> {
        co_await openPonudaPdfFrom(this, m_api, m_profile, m_prefs, m_pdfHooks, m_offer, false,
                                   pdfAuthor(m_offer, m_creatorName));
    };
    QCoro::Task<std::optional<QString>> opening = m_vm->openPdf(open);
    const std::optional<QString> failure = co_await opening;
    if (self && failure)
        showSnack(*failure, true);
}

// Edits a copy of one item in a dialog, so giving up leaves the offer as it was. Only a result of
// 1 puts the copy in place of the original.
QCoro::Task<void> PregledStavkiScreen::_otvoriEditorStavke(int index)
{
    if (!m_unlocked) {
        showSnack(QStringLiteral("Prvo otključajte uređivanje."), true);
        co_return;
    }
    if (index < 0 || index >= m_offer.stavke.size() || m_dialog)
        co_return;
    QPointer<PregledStavkiScreen> self(this);
    auto *dialog = new StavkaEditorDialog(copyStavka(m_offer.stavke[index]), m_vm->minimum(), m_calc);
    // The calculator's texts are stored as soon as they change, apart from the item: they are kept
    // for the next dialog even if this one is cancelled.
    dialog->onCalcChanged = [self](const MarginCalcTexts &t) {
        if (!self)
            return;
        self->m_calc = t;
        saveMarginCalcPrefs(self->m_prefs, t);
    };
    auto *overlay = NeuModalOverlay::open(neuOverlayHost(this), dialog, QColor(0, 0, 0, 150), 1120, 24, true);
    QPointer<NeuModalOverlay> op(overlay);
    // The layer deletes the dialog once it ends: the edited copy is taken first.
    auto edited = std::make_shared<std::optional<PonudaStavka>>();
    dialog->onClose = [op, edited, dialog](bool saved) {
        if (saved) {
            *edited = dialog->item();
            (*edited)->showFiguresAsStored();
        }
        // "Odustani" and the close button close as a press outside does: a
        // changed item is asked about first.
        if (op && saved)
            op->finish(1);
        else if (op)
            op->dismiss(0);
    };
    overlay->setDefaultControl(dialog->saveButton());
    overlay->setEscapeControl(dialog->cancelButton());
    m_dialog = overlay;
    m_itemDialog = dialog;
    overlay->show();
    const int result = co_await neuAwaitOverlay(overlay);
    if (!self)
        co_return;
    m_dialog = nullptr;
    m_itemDialog = nullptr;
    // Both the accepting result and the copy must be there, and the index is checked again because
    // the wait lies between the first check and this write.
    if (result == 1 && *edited && index < m_offer.stavke.size()) {
        m_offer.stavke[index] = **edited;
        rebuildTable();
        refresh();
    }
}
