/*
 * Shows the list of goods returns under a filter card with a supplier search, a period picker and
 * a button that clears both. User actions go to the view model m_vm, mostly as tasks started
 * without waiting. The view model's changed signal leads back to mirror(), which reads its state
 * anew and updates the period pill, the cards and the visible page of m_stack. The stack holds a
 * skeleton, an empty state, a failure page and the list, one of them current at a time. Callbacks
 * and tasks that may finish late hold a QPointer to the screen and check it before use.
 */
#include "povrat_robe/screens/pregled_povrata_screen.h"
#include "db/user_rights.h"

#include "app/theme/tesmor_tokens.h"
#include "app/widgets/list_load_failure.h"
#include "core/api/state/list_shows.h"
#include "app/widgets/ds_surfaces.h"
#include "app/widgets/ds_text.h"
#include "app/widgets/ds_wrap.h"
#include "app/widgets/fade_stack.h"
#include "app/widgets/neu_dialog.h"
#include "app/widgets/neu_field.h"
#include "app/widgets/neu_search_field.h"
#include "app/widgets/neu_icon_action.h"
#include "app/widgets/neu_info_pill.h"
#include "app/widgets/neu_popup_menu.h"
#include "app/widgets/neu_snack_bar.h"
#include "app/widgets/tesmor_date_pickers.h"
#include "app/widgets/tesmor_empty_state.h"
#include "app/widgets/tesmor_list_skeleton.h"
#include "app/widgets/tesmor_neu_app_bar.h"
#include "app/widgets/tesmor_screen_shell.h"
#include "povrat_robe/widgets/povrat_platform.h"
#include "utils/coro_utils.h"
#include "utils/date_range.h"
#include "utils/text_utils.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace {

QWidget *infoLine(const QString &text)
{
    auto *t = new DsText(text, 13, 400, mutedTextColor());
    t->setMaxLines(1);
    return t;
}

// What a card shows, as one text, to know when it must be built again.
QString cardKey(const PovratRow &r)
{
    // The separator keeps field borders apart: document "12" with supplier "3" gives another key
    // than "1" with "23". The id is part of the key although no text shows it, because a card's
    // menu keeps its own copy of the row; the same texts under a new id must therefore give a new
    // card. A missing id counts as -1.
    return QStringList{QString::number(r.id.value_or(-1)), r.brojDokumenta.value_or(QString()),
                       r.dobavljacNaziv.value_or(QString()), r.datumRaw.value_or(QString()),
                       r.korisnik.value_or(QString()), r.napomena.value_or(QString())}
        .join(u'\x1f');
}

} // namespace

// The delete right is read from services.prefs in the initializer list, before the body moves
// `services` into the view model. It is not read again here, so the menus keep that answer for as
// long as the screen lives.
PregledPovrataScreen::PregledPovrataScreen(PovratServices services, QWidget *parent)
    : QWidget(parent), m_mayDelete(UserRights::of(services.prefs).isManager())
{
    setObjectName(QStringLiteral("PregledPovrataScreen"));
    // The callbacks below copy this guarded pointer. It turns null when the screen is destroyed,
    // so a callback that comes later does nothing.
    QPointer<PregledPovrataScreen> self(this);
    PregledPovrataUi ui;
    // Title and message are taken by value so that they live in the coroutine's frame while the
    // dialog is open. `self` is read only before the co_await; afterwards just the local answer is
    // used, so the screen may be gone by then. A screen already gone counts as "no".
    ui.confirm = [self](QString title, QString message) -> QCoro::Task<bool> {
        if (!self)
            co_return false;
        const bool yes = co_await self->confirm(std::move(title), std::move(message));
        co_return yes;
    };
    ui.showError = [self](QString message) {
        if (self)
            showNeuSnackBar(self, message, NeuSnackType::error);
    };
    ui.showWritten = [self](const WrittenFile &written) {
        if (self)
            showNeuSnackBar(self, written.said, written.shown ? NeuSnackType::success : NeuSnackType::warning, 8000);
    };
    m_vm = new PregledPovrataVM(povrat_robe::withPlatformDefaults(std::move(services), this), std::move(ui), this);

    auto *refresh = new NeuIconAction(QStringLiteral("refresh"), QStringLiteral("Osvježi podatke"), [self] {
        if (self)
            tesmor::fireAndForget(self->m_vm->fetch(), "returns list: refresh");
    });
    refresh->setObjectName(QStringLiteral("refreshButton"));
    TesmorNeuAppBar::Params bar;
    bar.title = QStringLiteral("Pregled povrata robe");
    bar.icon = QStringLiteral("assignment_return");
    bar.actions = {refresh};
    auto *appBar = new TesmorNeuAppBar(bar);

    // The field and the view model are cleared separately, because mirror() reads the field's text
    // but never writes it.
    auto *clearSearch = new NeuIconAction(QStringLiteral("close"), QStringLiteral("Očisti"), [self] {
        if (!self)
            return;
        self->m_search->setText(QString());
        self->m_vm->clearSearch();
    }, 26);
    clearSearch->setObjectName(QStringLiteral("clearSearch"));
    m_clearSearch = clearSearch;
    NeuFieldParams sp;
    sp.label = QStringLiteral("Dobavljač");
    sp.icon = QStringLiteral("local_shipping");
    sp.dense = true;
    sp.suffix = clearSearch;
    sp.onChanged = [self](const QString &t) {
        if (self)
            self->m_vm->onSearchChanged(t);
    };
    m_search = new NeuSearchField(sp);
    m_search->setObjectName(QStringLiteral("searchField"));
    // The slot keeps its place in the filter grid while mirror() replaces the pill inside it. Its
    // layout must exist before the first mirror(), which adds the pill through it.
    m_pillSlot = new QWidget;
    auto *ps = new QVBoxLayout(m_pillSlot);
    ps->setContentsMargins(0, 0, 0, 0);
    m_range = new NeuIconAction(QStringLiteral("date_range"), QStringLiteral("Odaberi razdoblje"), [self] {
        if (self)
            tesmor::fireAndForget(self->pickPeriod(), "returns list: period");
    });
    m_range->setObjectName(QStringLiteral("rangeButton"));
    m_clear = new NeuIconAction(QStringLiteral("clear"), QStringLiteral("Očisti filtere"), [self] {
        if (!self)
            return;
        self->m_search->setText(QString());
        self->m_vm->clearFilters();
    });
    m_clear->setObjectName(QStringLiteral("clearFilters"));
    // The grid starts empty; placeFilters() puts the four filter widgets in at the end of the
    // constructor and again whenever the arrangement changes.
    m_filterHost = new QWidget;
    m_filterGrid = new QGridLayout(m_filterHost);
    m_filterGrid->setContentsMargins(0, 0, 0, 0);
    m_filterGrid->setHorizontalSpacing(10);
    m_filterGrid->setVerticalSpacing(8);
    auto *filterCard = dsSurface(m_filterHost, QMargins(12, 10, 12, 10), [](const QWidget *w) {
        return dsStyle(w, 2, 0.65, 0.25, 14, neuBase(w), TesmorTokens::stroke(w));
    });

    m_stack = new FadeStack(160);
    m_placeholder = new TesmorListSkeleton;
    m_placeholder->setObjectName(QStringLiteral("placeholder"));
    m_empty = new TesmorEmptyState({.title = QStringLiteral("Nema pronađenih povrata robe"),
                                    .message = QStringLiteral("Pokušaj promijeniti filtere ili osvježiti podatke."),
                                    .icon = QStringLiteral("inventory_2"),
                                    .actionLabel = std::nullopt,
                                    .onAction = {}});
    m_empty->setObjectName(QStringLiteral("emptyState"));
    m_failure = new ListLoadFailure([self] {
        if (self)
            tesmor::fireAndForget(self->m_vm->fetch(), "returns list: again");
    });
    auto *listBox = new QWidget;
    m_list = new QVBoxLayout(listBox);
    m_list->setContentsMargins(2, 0, 6, 12);
    m_list->setSpacing(10);
    // The stretch takes the spare height below, so a few cards stay at the top. rebuildCards()
    // inserts by index from 0, which leaves the stretch last.
    m_list->addStretch(1);
    auto *scroll = new QScrollArea;
    scroll->setWidget(listBox);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    m_listPage = scroll;
    m_stack->addWidget(m_placeholder);
    m_stack->addWidget(m_empty);
    m_stack->addWidget(m_failure);
    m_stack->addWidget(m_listPage);
    m_stack->setCurrentWidget(m_placeholder);

    auto *body = new QWidget;
    auto *bv = new QVBoxLayout(body);
    bv->setContentsMargins(12, 8, 12, 8);
    bv->setSpacing(10);
    bv->addWidget(filterCard);
    bv->addWidget(m_stack, 1);
    TesmorScreenShell::Params shellParams;
    shellParams.appBar = appBar;
    shellParams.body = body;
    auto *shell = new TesmorScreenShell(shellParams);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(shell);

    // Connected before the first fetch() so that no change it reports is missed. Each widget
    // mirror() touches has been built by this point.
    connect(m_vm, &SafeChangeNotifier::changed, this, [self] {
        if (self)
            self->mirror();
    });
    // Run once by hand, since no signal has come yet: it creates the first period pill and picks
    // the page that fits the view model's starting state.
    mirror();
    placeFilters();
    tesmor::fireAndForget(m_vm->fetch(), "returns list: first load");
}

// The destructor body runs before QWidget's own destructor deletes the children, so the view model
// is told to stop while the screen's members still exist.
PregledPovrataScreen::~PregledPovrataScreen() { m_vm->dispose(); }

// A widget gets a show event each time it is shown again, so the flag limits logging to the first.
// It is set before the timer is queued, and the zero timer lets the current event finish before
// logOpened() starts.
void PregledPovrataScreen::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (m_loggedOpening)
        return;
    m_loggedOpening = true;
    QPointer<PregledPovrataScreen> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self)
            tesmor::fireAndForget(self->m_vm->logOpened(), "returns list: opened");
    });
}

QWidget *PregledPovrataScreen::rangeButton() const { return m_range; }
QWidget *PregledPovrataScreen::clearButton() const { return m_clear; }
QString PregledPovrataScreen::periodPillText() const { return m_vm->periodText(); }

// Compares the stack's current widget with the known pages; whatever is not the failure, skeleton
// or empty page is reported as "list".
QString PregledPovrataScreen::shows() const
{
    QWidget *w = m_stack->currentWidget();
    if (w == m_failure)
        return QStringLiteral("failed");
    return w == m_placeholder ? QStringLiteral("placeholder") : w == m_empty ? QStringLiteral("empty") : QStringLiteral("list");
}

QList<QWidget *> PregledPovrataScreen::cards() const
{
    QList<QWidget *> out;
    for (const auto &c : m_cards)
        if (c)
            out << c;
    return out;
}

// QList::value() returns null for an index out of range, so asking for a card that does not exist
// is allowed.
QWidget *PregledPovrataScreen::cardMenuButton(int i) const { return m_menuButtons.value(i); }

void PregledPovrataScreen::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    placeFilters();
}

// Resizing calls this often, but the grid is rebuilt only when the width crosses kOneRowFrom; a
// width of exactly that value counts as one row. m_placed forces the first placement, when there
// is no earlier arrangement to compare with.
void PregledPovrataScreen::placeFilters()
{
    const bool oneRow = width() >= kOneRowFrom;
    if (m_placed && oneRow == m_oneRow)
        return;
    m_placed = true;
    m_oneRow = oneRow;
    // removeWidget() only takes a widget out of the layout, without deleting or hiding it. On the
    // first pass nothing is in the grid yet and the call has no effect.
    for (QWidget *w : {static_cast<QWidget *>(m_search), m_pillSlot, static_cast<QWidget *>(m_range),
                       static_cast<QWidget *>(m_clear)})
        m_filterGrid->removeWidget(w);
    // Column stretches outlive the widgets. Without this reset, going from one row to two would
    // leave column 1 stretched beside column 0, and the range button's column would share the
    // width meant for the search field.
    for (int c = 0; c < 4; ++c)
        m_filterGrid->setColumnStretch(c, 0);
    if (oneRow) {
        m_search->setFixedWidth(320);
        m_filterGrid->addWidget(m_search, 0, 0);
        m_filterGrid->addWidget(m_pillSlot, 0, 1);
        m_filterGrid->addWidget(m_range, 0, 2, Qt::AlignVCenter);
        m_filterGrid->addWidget(m_clear, 0, 3, Qt::AlignVCenter);
        m_filterGrid->setColumnStretch(1, 1);
    } else {
        // setFixedWidth(320) set both the minimum and the maximum; both must be lifted or the
        // field would stay 320 wide in the stretched column.
        m_search->setMinimumWidth(0);
        m_search->setMaximumWidth(QWIDGETSIZE_MAX);
        m_filterGrid->addWidget(m_search, 0, 0);
        m_filterGrid->addWidget(m_range, 0, 1, Qt::AlignVCenter);
        m_filterGrid->addWidget(m_clear, 0, 2, Qt::AlignVCenter);
        // The pill takes the second row alone, across all three columns used above it.
        m_filterGrid->addWidget(m_pillSlot, 1, 0, 1, 3);
        m_filterGrid->setColumnStretch(0, 1);
    }
}

// Safe to call repeatedly: the pill, the cards and the page are each replaced only when they
// differ from what is shown.
void PregledPovrataScreen::mirror()
{
    // Text of spaces alone counts as empty, so the clear button stays hidden for it.
    m_clearSearch->setVisible(!tesmor::trim(m_search->text()).isEmpty());
    const QString period = m_vm->periodText();
    if (!m_pill || period != m_shownPeriod) {
        m_shownPeriod = period;
        if (m_pill) {
            // deleteLater() acts only once control is back in the event loop, so the old pill is
            // hidden now; otherwise both pills would stand in the slot for a moment.
            m_pill->hide();
            m_pill->deleteLater();
        }
        NeuInfoPill::Params p;
        p.rows = {InfoRow{QStringLiteral("Razdoblje"), period, false}};
        p.icon = QStringLiteral("date_range");
        m_pill = new NeuInfoPill(p);
        m_pill->setObjectName(QStringLiteral("periodPill"));
        m_pillSlot->layout()->addWidget(m_pill);
    }
    // Cards and failure text are updated before the page is chosen, so a page that comes into view
    // already has its current content.
    rebuildCards();
    m_failure->setText(m_vm->error().value_or(QString()));
    QWidget *page = listPage<QWidget *>(listShows(m_vm->loading(), m_vm->error(), m_vm->rows().isEmpty()),
                                        m_placeholder, m_failure, m_empty, m_listPage);
    // Skipped when the page is already current, so a change that only touches the cards does not
    // start another switch.
    if (m_stack->currentWidget() != page)
        m_stack->show(page);
}

void PregledPovrataScreen::rebuildCards()
{
    QStringList keys;
    for (const PovratRow &r : m_vm->rows())
        keys << cardKey(r);
    // Equal keys in equal order mean that the cards still fit, and a refresh without news leaves
    // them in place. One differing, added, removed or moved row rebuilds them all.
    if (keys == m_cardKeys)
        return;
    m_cardKeys = keys;
    for (const auto &c : m_cards)
        if (c) {
            // Hidden at once because deletion waits for the event loop. Until then the old cards
            // remain in m_list; new ones are inserted from index 0 and so stand ahead of them.
            c->hide();
            c->deleteLater();
        }
    m_cards.clear();
    m_menuButtons.clear();
    QPointer<PregledPovrataScreen> self(this);
    int at = 0;
    for (const PovratRow &row : m_vm->rows()) {
        auto *body = new QWidget;
        auto *h = new QHBoxLayout(body);
        h->setContentsMargins(0, 0, 0, 0);
        h->setSpacing(14);
        h->addWidget(dsIconTile(QStringLiteral("assignment_return"), 46, 24,
                                [](const QWidget *w) { return TesmorTokens::accent(w); },
                                [](const QWidget *w) {
                                    return dsStyle(w, 2, 0.7, 0.2, 12, TesmorTokens::surface(w),
                                                   TesmorTokens::stroke(w));
                                }),
                     0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(6);
        auto *title = new DsText(QStringLiteral("Dokument ") + row.brojDokumenta.value_or(QString()), 15.5, 700, plainText());
        title->setMaxLines(1);
        texts->addWidget(title);
        auto *wrap = new DsWrap(14, 4);
        wrap->addWidget(infoLine(QStringLiteral("Dobavljač: ") + row.dobavljacNaziv.value_or(QStringLiteral("-"))));
        // A row without a date gets no date line, whereas a missing supplier shows "-" and a
        // missing issuer "Nepoznato".
        if (row.datum)
            wrap->addWidget(infoLine(QStringLiteral("Datum: ") + tesmor::formatDateHr(*row.datum)));
        wrap->addWidget(infoLine(QStringLiteral("Izdao: ") + row.korisnik.value_or(QStringLiteral("Nepoznato"))));
        texts->addWidget(wrap);
        // A note keeps its own lines across the card's width (a note of many
        // lines is cut after the third with an ellipsis).
        const QString note = tesmor::trim(row.napomena.value_or(QString()));
        if (!note.isEmpty()) {
            auto *noteText = new DsText(QStringLiteral("Napomena: ") + note, 13, 400, mutedTextColor());
            noteText->setMaxLines(3);
            noteText->setObjectName(QStringLiteral("povratNote"));
            texts->addWidget(noteText);
        }
        h->addLayout(texts, 1);
        // A fixed copy for the callbacks, since `at` moves on when the card is inserted. The
        // second card, for example, keeps 1 and finds its button at m_menuButtons[1]. The row is
        // captured by copy too, so it stays valid when the view model replaces its rows.
        const int index = at;
        auto *menu = new NeuIconAction(QStringLiteral("more_vert"), QStringLiteral("Opcije"), [self, index, row] {
            if (self && self->m_menuButtons.value(index))
                self->showCardMenu(self->m_menuButtons.value(index), row);
        }, 36);
        menu->setObjectName(QStringLiteral("cardMenu"));
        h->addWidget(menu, 0, Qt::AlignTop);
        auto *card = dsCard(body, nullptr, 14);
        card->setObjectName(QStringLiteral("povratCard"));
        // Opens the same menu as the button does, and anchors it to that button rather than to the
        // card.
        openMenuOnKeys(card, [self, index, row] {
            if (self && self->m_menuButtons.value(index))
                self->showCardMenu(self->m_menuButtons.value(index), row);
        });
        // Layout position, m_cards and m_menuButtons must grow together, as the callbacks look up
        // their button by the card's index.
        m_list->insertWidget(at++, card);
        m_cards << card;
        m_menuButtons << menu;
    }
}

// "Obriši" is offered only when m_mayDelete is set. The callback tells the items apart by their
// value strings, so these must match the ones given in the list; another value does nothing. It
// holds its own copy of the row because `row` is a reference that may not outlast this call.
void PregledPovrataScreen::showCardMenu(QWidget *button, const PovratRow &row)
{
    QPointer<PregledPovrataScreen> self(this);
    QList<NeuPopupMenu::Item> items{{QStringLiteral("pdf"), QStringLiteral("Otvori PDF"),
                                     QStringLiteral("picture_as_pdf"), QColor::fromRgba(TesmorTokens::deleteRed)}};
    if (m_mayDelete)
        items.append({QStringLiteral("delete"), QStringLiteral("Obriši"), QStringLiteral("delete"), std::nullopt});
    NeuPopupMenu::openBelow(button, items, [self, row](const QString &value) {
        if (!self)
            return;
        if (value == QLatin1String("pdf"))
            tesmor::fireAndForget(self->m_vm->reprint(row), "returns list: reprint");
        else if (value == QLatin1String("delete"))
            tesmor::fireAndForget(self->m_vm->remove(row), "returns list: delete");
    });
}

QCoro::Task<void> PregledPovrataScreen::pickPeriod()
{
    QPointer<PregledPovrataScreen> self(this);
    // Read once, so that the initial period and the last pickable day are worked out from the same
    // date even around midnight.
    const QDate today = QDate::currentDate();
    const auto [from, to] = m_vm->initialPeriod(today);
    // The picker works with QDateTime, so days go in as midnight and only the date part is taken
    // from its answer.
    const tesmor::DateRange initial{QDateTime(from, QTime(0, 0)), QDateTime(to, QTime(0, 0))};
    const QDateTime first(PregledPovrataVM::firstPickable(), QTime(0, 0));
    const QDateTime last(PregledPovrataVM::lastPickable(today), QTime(0, 0));
    const std::optional<tesmor::DateRange> range = co_await showTesmorNeuDateRangePicker(this, first, initial, last);
    // The screen may have been closed while the picker was open, hence the check before m_vm is
    // used. No chosen range leaves the present period as it is.
    if (!self || !range)
        co_return;
    m_vm->setPeriod({range->start.date(), range->end.date()});
}

QCoro::Task<bool> PregledPovrataScreen::confirm(QString title, QString message)
{
    // A dialog that ends without an answer yields no value, which counts as "no". No member is
    // used after the wait.
    const std::optional<bool> answer = co_await TesmorNeuConfirmDialog::show(this, std::move(title), std::move(message));
    co_return answer.value_or(false);
}
